import { expect, test } from "vitest";
import { taxAmount } from "./TaxPage";
import { asOfText, exemptShare, forecastMonth, forecastText, taxYears } from "./tax";

const S = "\u00a0";

test("years from 2025 to today's, ascending", () => {
  expect(taxYears("2026-03-20")).toEqual(["2025", "2026"]);
  expect(taxYears("2025-01-01")).toEqual(["2025"]);
  expect(taxYears("2024-06-01")).toEqual(["2024"]);
});

test.each([
  ["2025-12-31", "на конец 2025"],
  ["2026-03-15", "на 15 марта"],
  ["2025-03-15", "на 15 марта 2025"],
])("as-of %s", (day, want) => {
  expect(asOfText(day, "2026-03-20")).toBe(want);
});

test.each([
  [null, "—"],
  ["0.00", `0${S}₽`],
  ["1234.5", `1${S}234,50${S}₽`],
])("tax amount %s", (amount, want) => {
  expect(taxAmount(amount)).toBe(want);
});

const forecast = {
  sample_month: "2026-02-01", monthly_net: "200000.00", monthly_gross: "229885.06", rate: 15, next_rate: 18 as number | null,
  threshold: "5000000.00" as string | null, from_month: "2026-09-01" as string | null, payout_drop: "6896.55" as string | null,
  year_end_gross: "2758620.72",
};

test("forecast sentences", () => {
  expect(forecastMonth(forecast)).toBe("в феврале");
  expect(forecastText(forecast)).toBe(`ставка 18 % — с сентября, выплата станет меньше на ≈${S}6${S}897${S}₽ в месяц.`);
  expect(forecastText({ ...forecast, from_month: null })).toBe(
    `до конца года ставка останется 15 %: к 31 декабря начислено ≈${S}2${S}758${S}621${S}₽, 18 % — с 5${S}000${S}000${S}₽.`,
  );
  expect(forecastText({ ...forecast, rate: 22, next_rate: null })).toBe("ставка 22 % — верхняя ступень, до конца года не изменится.");
});

test("interest share against the allowance, never NaN", () => {
  expect(exemptShare("50000.00", "210000.00")).toBeCloseTo(0.238, 3);
  expect(exemptShare("300000.00", "210000.00")).toBe(1);
  expect(exemptShare("10.00", "0.00")).toBe(1);
  expect(exemptShare("0.00", "0.00")).toBe(0);
});
