import { expect, test } from "vitest";
import { numberRuns } from "./numbers";

const S = "\u00a0";

test.each([
  ["Остаток на 05.03.2025", ["05.03.2025"]],
  [`Баланс 1${S}234,50${S}₽ на счёте`, [`1${S}234,50${S}₽`]],
  ["в 10:30 −500 и +12%", ["10:30", "−500", "+12%"]],
  ["пропуск 10.01–31.01.2026", ["10.01–31.01.2026"]],
  ["карта *1234 и 5 раз", ["1234", "5"]],
  ["7 $ и 3$", ["7", "3$"]],
  ["без чисел", []],
])("%s", (text, numbers) => {
  const runs = numberRuns(text);
  expect(runs.filter((r) => r.number).map((r) => r.text)).toEqual(numbers);
  expect(runs.map((r) => r.text).join("")).toBe(text);
});
