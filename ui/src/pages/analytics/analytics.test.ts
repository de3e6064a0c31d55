import { describe, expect, it } from "vitest";
import type { AnalyticsMonth, CategorySeries } from "../../core/types";
import { firstDataDay, fullAverage, isBigUnmatched, monthLabel, monthTitle, savingsShare, shownCategory } from "./analytics";

function month(start: string, end: string, partial: boolean, income = "0.00"): AnalyticsMonth {
  return {
    month: start.slice(0, 7), start, end, partial, income_rub: income, spending_rub: "0.00", outside_rub: "0.00",
    unmatched_in_rub: "0.00", unmatched_out_rub: "0.00",
  };
}

describe("analytics values", () => {
  it.each([
    ["2025-01-01", 0, "янв 25"],
    ["2025-03-01", 0, "мар 25"],
    ["2025-03-01", 2, "мар"],
    ["2026-01-01", 5, "янв 26"],
  ])("label of %s at %d", (start, index, label) => {
    expect(monthLabel(start, index)).toBe(label);
  });

  it("titles a full and a partial month", () => {
    expect(monthTitle(month("2025-03-01", "2025-03-31", false))).toBe("Март 2025");
    expect(monthTitle(month("2025-03-01", "2025-03-15", true))).toBe("Март 2025, 01.03–15.03");
  });

  it("averages full months, else all months, else 0", () => {
    const income = (m: AnalyticsMonth) => Number(m.income_rub);
    const months = [month("2025-03-15", "2025-03-31", true, "100.00"), month("2025-04-01", "2025-04-30", false, "300.00")];
    expect(fullAverage(months, income)).toBe(300);
    expect(fullAverage([months[0]], income)).toBe(100);
    expect(fullAverage([], income)).toBe(0);
  });

  it.each([
    ["60000.00", "40000.00", true],
    ["59999.00", "40000.00", false],
    ["0.00", "100000.00", true],
  ])("unmatched %s in and %s out: big %s", (inRub, outRub, big) => {
    expect(isBigUnmatched({ unmatched_in_rub: inRub, unmatched_out_rub: outRub })).toBe(big);
  });

  it.each([
    [200000, 150000, "25\u00a0%"],
    [0, 1000, "—"],
    [100, 150, "-50\u00a0%"],
  ])("share of %d income and %d spending", (income, spending, text) => {
    expect(savingsShare(income, spending)).toBe(text);
  });

  it("finds the first data day as text", () => {
    expect(firstDataDay([{ data_from: "2025-03-01" }, { data_from: "2024-11-15" }])).toBe("2024-11-15");
    expect(firstDataDay([])).toBeNull();
  });

  it("shows the chosen category, else the first with a positive total", () => {
    const row = (name: string, total: string) => ({ name, total }) as CategorySeries;
    const rows = [row("Ноль", "0.00"), row("Еда", "10.00"), row("Кафе", "5.00")];
    expect(shownCategory(rows, "Кафе")?.name).toBe("Кафе");
    expect(shownCategory(rows, "Зарплата")?.name).toBe("Еда");
    expect(shownCategory([row("Ноль", "0.00")], null)).toBeNull();
  });
});
