import { expect, test } from "vitest";
import {
  analyticsRange, currentPayPeriod, payoutTitle, periodOf, periodPhrase, shiftPayPeriod, shiftPeriod, yearsSince,
} from "./period";

const today = "2026-05-20";

test.each([
  ["month", "2026-05-17", "2026-05-01", "2026-05-20"],
  ["quarter", "2026-05-17", "2026-04-01", "2026-05-20"],
  ["quarter", "2025-11-02", "2025-10-01", "2025-12-31"],
  ["year", "2025-02-10", "2025-01-01", "2025-12-31"],
  ["month", "2024-02-10", "2024-02-01", "2024-02-29"],
] as const)("periodOf %s of %s", (kind, day, start, end) => {
  expect(periodOf(kind, day, today)).toEqual({ kind, start, end });
});

test("shiftPeriod stops at the period holding today", () => {
  const month = periodOf("month", today, today);
  expect(shiftPeriod(month, 1, today)).toBeNull();
  expect(shiftPeriod(month, -1, today)).toEqual({ kind: "month", start: "2026-04-01", end: "2026-04-30" });
  expect(shiftPeriod(periodOf("quarter", "2026-01-10", today), 1, today)).toEqual({
    kind: "quarter", start: "2026-04-01", end: "2026-05-20",
  });
  expect(shiftPeriod({ kind: "custom", start: "2026-01-01", end: "2026-01-05" }, 1, today)).toBeNull();
});

test.each([
  [{ kind: "month", start: "2026-03-01", end: "2026-03-31" }, "2026-03-31", "за март"],
  [{ kind: "month", start: "2024-03-01", end: "2024-03-31" }, "2026-03-31", "за март 2024"],
  [{ kind: "custom", start: "2026-03-01", end: "2026-03-31" }, "2026-03-31", "за 1–31 марта"],
  [{ kind: "custom", start: "2026-03-05", end: "2026-03-20" }, "2026-03-31", "за 5–20 марта"],
] as const)("periodPhrase %o", (period, day, want) => {
  expect(periodPhrase(period, day)).toBe(want);
});

const pays = [
  { start: "2026-03-10", end: "2026-04-09", source: "", nominal: null },
  { start: "2026-04-10", end: "2026-05-07", source: "", nominal: null },
  { start: "2026-05-08", end: "2026-06-09", source: "", nominal: null },
];

test("the current pay period; on a pay day the closed one", () => {
  expect(currentPayPeriod(pays, "2026-05-20")).toEqual({ kind: "payout", start: "2026-05-08", end: "2026-05-20" });
  expect(currentPayPeriod(pays, "2026-05-08")).toEqual({ kind: "payout", start: "2026-04-10", end: "2026-05-07" });
  expect(currentPayPeriod(pays, "2026-03-10")).toBeNull();
  expect(currentPayPeriod([], "2026-03-10")).toBeNull();
});

test("pay-period arrows", () => {
  const current = { kind: "payout" as const, start: "2026-04-10", end: "2026-05-07" };
  expect(shiftPayPeriod(pays, current, -1, today)?.start).toBe("2026-03-10");
  expect(shiftPayPeriod(pays, current, 1, today)).toEqual({ kind: "payout", start: "2026-05-08", end: "2026-05-20" });
  expect(shiftPayPeriod(pays, current, 1, "2026-05-01")).toBeNull();
  expect(shiftPayPeriod(pays, { ...current, start: "2026-03-10" }, -1, today)).toBeNull();
});

test("payout titles", () => {
  expect(payoutTitle({ kind: "payout", start: "2026-05-08", end: "2026-05-20" }, today)).toBe(
    "8–20 мая · с зарплаты 8 мая",
  );
  expect(payoutTitle({ kind: "payout", start: "2026-05-20", end: "2026-05-20" }, today)).toBe("С зарплаты 20 мая");
});

test("analytics ranges and years", () => {
  expect(analyticsRange("all", today)).toEqual({ start: "2000-01-01", end: today });
  expect(analyticsRange("12m", today)).toEqual({ start: "2025-06-01", end: today });
  expect(analyticsRange("2024", today)).toEqual({ start: "2024-01-01", end: "2024-12-31" });
  expect(analyticsRange("2026", today)).toEqual({ start: "2026-01-01", end: today });
  expect(yearsSince("2024-06-01", today)).toEqual(["2026", "2025", "2024"]);
  expect(yearsSince(null, today)).toEqual(["2026"]);
});
