// The shared period and its maths: calendar periods cut at today, their neighbours, and the
// phrases and ranges other pages build from them.
import { dayText, isoDay, monthNominative, parseDay, rangeText } from "./format";
import type { PayPeriodView } from "./types";

export type PeriodKind = "month" | "quarter" | "year" | "payout" | "custom";
export type CalendarKind = "month" | "quarter" | "year";

export interface Period {
  kind: PeriodKind;
  start: string;
  end: string;
}

const LENGTH: Record<CalendarKind, number> = { month: 1, quarter: 3, year: 12 };

function isCalendar(kind: PeriodKind): kind is CalendarKind {
  return kind in LENGTH;
}

function minDay(a: string, b: string): string {
  return a < b ? a : b;
}

export function periodOf(kind: CalendarKind, day: string, today: string): Period {
  const length = LENGTH[kind];
  const date = parseDay(day);
  const first = Math.floor(date.getMonth() / length) * length;
  const start = isoDay(new Date(date.getFullYear(), first, 1));
  const last = isoDay(new Date(date.getFullYear(), first + length, 0));
  return { kind, start, end: minDay(last, today) };
}

export function shiftPeriod(period: Period, step: number, today: string): Period | null {
  if (!isCalendar(period.kind)) return null;
  const start = parseDay(period.start);
  const moved = isoDay(new Date(start.getFullYear(), start.getMonth() + step * LENGTH[period.kind], 1));
  if (moved > today) return null;
  return periodOf(period.kind, moved, today);
}

export function periodPhrase(period: Period, today: string): string {
  const wholeMonth =
    period.kind === "month" && period.start.endsWith("-01") && period.start.slice(0, 7) === period.end.slice(0, 7);
  if (wholeMonth) {
    const year = period.start.slice(0, 4);
    return year === today.slice(0, 4)
      ? `за ${monthNominative(period.start)}`
      : `за ${monthNominative(period.start)} ${year}`;
  }
  return `за ${rangeText(period.start, period.end, today)}`;
}

export function analyticsRange(key: string, today: string): { start: string; end: string } {
  if (key === "all") return { start: "2000-01-01", end: today };
  if (key === "12m") {
    const date = parseDay(today);
    return { start: isoDay(new Date(date.getFullYear(), date.getMonth() - 11, 1)), end: today };
  }
  return { start: `${key}-01-01`, end: minDay(`${key}-12-31`, today) };
}

export function yearsSince(first: string | null | undefined, today: string): string[] {
  const last = Number(today.slice(0, 4));
  const from = first ? Number(first.slice(0, 4)) : last;
  const years: string[] = [];
  for (let y = last; y >= from; y--) years.push(String(y));
  return years;
}

function payoutPeriod(p: PayPeriodView, today: string): Period {
  return { kind: "payout", start: p.start, end: minDay(p.end, today) };
}

// The pay period running today; on a pay day itself the one that has just closed.
export function currentPayPeriod(periods: PayPeriodView[], today: string): Period | null {
  let index = -1;
  periods.forEach((p, i) => {
    if (p.start <= today) index = i;
  });
  if (index >= 0 && periods[index].start === today) index -= 1;
  return index >= 0 ? payoutPeriod(periods[index], today) : null;
}

export function shiftPayPeriod(periods: PayPeriodView[], current: Period, step: number, today: string): Period | null {
  let index = -1;
  periods.forEach((p, i) => {
    if (p.start <= current.start) index = i;
  });
  const target = periods[index + step];
  if (index < 0 || !target || target.start > today) return null;
  return payoutPeriod(target, today);
}

export function payoutTitle(period: Period, today: string): string {
  const phrase = `зарплаты ${dayText(period.start, today)}`;
  if (period.start === period.end) return `С ${phrase}`;
  return `${rangeText(period.start, period.end, today)} · с ${phrase}`;
}
