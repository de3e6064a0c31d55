import { describe, expect, test } from "vitest";
import {
  addDays, approxRub, compactNumber, dayHeading, dayText, dottedDate, formatMoney, isoDay, monthText, parseDay,
  periodTitle, plural, rangeText, sumMoney,
} from "./format";

const S = "\u00a0";

describe("formatMoney", () => {
  test.each([
    ["-1234.5", "RUB", {}, `−1${S}234,50${S}₽`],
    ["1234.50", "RUB", { whole: true }, `1${S}235${S}₽`],
    ["12", "USD", { sign: true }, `+12,00${S}$`],
    ["0.004", "RUB", {}, `0,00${S}₽`],
    ["0.004", "RUB", { sign: true }, `0,00${S}₽`],
    ["-0.40", "RUB", { whole: true }, `0${S}₽`],
    ["-0.50", "RUB", { whole: true }, `−1${S}₽`],
    ["999.99", "RUB", { whole: true }, `1${S}000${S}₽`],
    ["1234567.891", "EUR", {}, `1${S}234${S}567,89${S}€`],
    ["+3.00", "RUB", {}, `3,00${S}₽`],
    ["0012.3", "KZT", { bare: true }, "12,30"],
    ["5", "XYZ", {}, `5,00${S}XYZ`],
    ["99999999999999999999.99", "RUB", {}, `99${S}999${S}999${S}999${S}999${S}999${S}999,99${S}₽`],
    ["99999999999999999999.50", "RUB", { whole: true }, `100${S}000${S}000${S}000${S}000${S}000${S}000${S}₽`],
    ["-12345678901234567890.12", "USD", { whole: true }, `−12${S}345${S}678${S}901${S}234${S}567${S}890${S}$`],
  ] as const)("%s %s %o", (amount, currency, options, want) => {
    expect(formatMoney(amount, currency, options)).toBe(want);
  });

  test("approxRub", () => {
    expect(approxRub(null)).toBe("—");
    expect(approxRub("1234.56")).toBe(`≈${S}1${S}235${S}₽`);
  });

  test("sums in kopecks lose nothing", () => {
    expect(sumMoney(["99999999999999999999.99", "0.01", null])).toBe("100000000000000000000.00");
    expect(sumMoney(["-0.10", "0.20", "0.10"])).toBe("0.20");
    expect(sumMoney(["-5.05", "1.00"])).toBe("-4.05");
  });
});

test.each([
  [0, "0"],
  [999, "999"],
  [-999, "−999"],
  [0.5, "0,5"],
  [-0.5, "−0,5"],
  [2.25, "2,3"],
  [12.5, "12,5"],
  [0.04, "0"],
  [1500, `2${S}тыс`],
  [250000, `250${S}тыс`],
  [1_000_000, `1${S}млн`],
  [1_250_000, `1,3${S}млн`],
  [12_500_000, `13${S}млн`],
  [-2_000_000, `−2${S}млн`],
])("compactNumber %d", (value, want) => {
  expect(compactNumber(value)).toBe(want);
});

test("plural", () => {
  const forms = [1, 2, 5, 11, 12, 21, 22, 25, 111].map((n) => plural(n, "one", "few", "many"));
  expect(forms).toEqual(["one", "few", "many", "many", "many", "one", "few", "many", "many"]);
});

describe("dates", () => {
  const today = "2026-03-20";
  test("local date parts, never UTC", () => {
    expect(isoDay(new Date(2026, 2, 5, 0, 30))).toBe("2026-03-05");
    expect(parseDay("2026-03-05").getDate()).toBe(5);
    expect(addDays("2026-03-01", -1)).toBe("2026-02-28");
    expect(addDays("2024-12-31", 1)).toBe("2025-01-01");
  });

  test.each([
    ["dayText", dayText("2026-03-05", today), "5 марта"],
    ["dayText other year", dayText("2024-03-05", today), "5 марта 2024"],
    ["today", dayHeading("2026-03-20", today), "Сегодня"],
    ["yesterday", dayHeading("2026-03-19", today), "Вчера"],
    ["weekday", dayHeading("2026-03-16", today), "Понедельник, 16 марта"],
    ["dotted", dottedDate("2025-05-03"), "03.05.2025"],
    ["short month", monthText("2025-01-15", true), "янв"],
    ["month", monthText("2025-03-15"), "март 2025"],
    ["whole month", periodTitle("2025-03-01", "2025-03-15", today), "Март 2025"],
    ["days", periodTitle("2026-03-05", "2026-04-02", today), "5 марта — 2 апреля"],
    ["one day", rangeText("2026-03-05", "2026-03-05", today), "5 марта"],
    ["same month", rangeText("2026-03-05", "2026-03-20", today), "5–20 марта"],
    ["same month, other year", rangeText("2024-03-05", "2024-03-20", today), "5–20 марта 2024"],
    ["same year", rangeText("2026-02-28", "2026-03-05", today), "28 февраля – 5 марта"],
    ["two years", rangeText("2025-12-28", "2026-01-05", today), "28 декабря 2025 – 5 января 2026"],
  ])("%s", (_, got, want) => {
    expect(got).toBe(want);
  });
});
