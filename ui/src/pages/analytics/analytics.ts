// What the analytics page derives from the reply: full-month averages, month labels and titles,
// shares, the big unmatched months and the category shown in detail.
import { dottedDate, formatMoney, kopecks, monthText, plural } from "../../core/format";
import type { AnalyticsMonth, CategorySeries } from "../../core/types";

export const BIG_UNMATCHED_RUB = 100000;

export function wholeRub(value: number, sign = false): string {
  return formatMoney(value.toFixed(2), "RUB", { whole: true, sign });
}

export function fullMonths(months: AnalyticsMonth[]): AnalyticsMonth[] {
  return months.filter((m) => !m.partial);
}

// The mean over the full months; over all months when none is full; 0 for no months.
export function fullAverage<T extends { partial: boolean }>(months: T[], value: (m: T) => number): number {
  const full = months.filter((m) => !m.partial);
  const basis = full.length ? full : months;
  return basis.length ? basis.reduce((s, m) => s + value(m), 0) / basis.length : 0;
}

export function isBigUnmatched(month: Pick<AnalyticsMonth, "unmatched_in_rub" | "unmatched_out_rub">): boolean {
  return kopecks(month.unmatched_in_rub) + kopecks(month.unmatched_out_rub) >= BigInt(BIG_UNMATCHED_RUB * 100);
}

export function monthLabel(start: string, index: number): string {
  const short = monthText(start, true);
  return index === 0 || start.slice(5, 7) === "01" ? `${short} ${start.slice(2, 4)}` : short;
}

export function monthTitle(month: Pick<AnalyticsMonth, "start" | "end" | "partial">): string {
  const name = monthText(month.start);
  const title = name.charAt(0).toUpperCase() + name.slice(1);
  if (!month.partial) return title;
  return `${title}, ${dottedDate(month.start).slice(0, 5)}–${dottedDate(month.end).slice(0, 5)}`;
}

// The remainder as a whole share of income, or "—" when there is no income.
export function savingsShare(income: number, spending: number): string {
  if (!(income > 0)) return "—";
  return `${Math.round(((income - spending) / income) * 100)}\u00a0%`;
}

export function operationsCount(n: number): string {
  return `${n} ${plural(n, "операция", "операции", "операций")}`;
}

export function firstDataDay(accounts: { data_from: string }[]): string | null {
  return accounts.reduce<string | null>((first, a) => (first == null || a.data_from < first ? a.data_from : first), null);
}

// The chosen category when the side lists it; else the first with a positive total.
export function shownCategory(rows: CategorySeries[], chosen: string | null): CategorySeries | null {
  return rows.find((r) => r.name === chosen) ?? rows.find((r) => Number(r.total) > 0) ?? null;
}
