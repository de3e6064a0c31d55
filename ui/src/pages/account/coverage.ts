// Month coverage by statements: which days of each month have a statement, a gap inside the
// data, a tail after the last statement, or lie after an archived account's end.
import { monthText, plural } from "../../core/format";
import type { AccountView } from "../../core/types";
import type { CoverageCell } from "../../kit/charts/Coverage";

export interface MonthCoverage {
  month: string;
  eligible: number;
  covered: number;
  gap: number;
  tail: number;
  closed: number;
}

function dayNumber(iso: string): number {
  const [y, m, d] = iso.split("-").map(Number);
  return Date.UTC(y, m - 1, d) / 86_400_000;
}

function lastDayNumber(month: string): number {
  const [y, m] = month.split("-").map(Number);
  return Date.UTC(y, m, 0) / 86_400_000;
}

export function monthStarts(first: string, last: string): string[] {
  let [y, m] = first.split("-").map(Number);
  const [ly, lm] = last.split("-").map(Number);
  const months: string[] = [];
  while (y < ly || (y === ly && m <= lm)) {
    months.push(`${y}-${String(m).padStart(2, "0")}-01`);
    m += 1;
    if (m > 12) {
      m = 1;
      y += 1;
    }
  }
  return months;
}

export function monthCoverage(
  account: Pick<AccountView, "statements" | "data_from" | "data_to" | "archived">,
  months: string[],
  today: string,
): MonthCoverage[] {
  const ranges = account.statements.map((s) => [dayNumber(s.from), dayNumber(s.to)]);
  const from = dayNumber(account.data_from);
  const to = dayNumber(account.data_to);
  const now = dayNumber(today);
  return months.map((month) => {
    const record = { month, eligible: 0, covered: 0, gap: 0, tail: 0, closed: 0 };
    const last = Math.min(lastDayNumber(month), now);
    for (let day = Math.max(dayNumber(month), from); day <= last; day++) {
      record.eligible += 1;
      if (ranges.some(([a, b]) => a <= day && day <= b)) record.covered += 1;
      else if (day <= to) record.gap += 1;
      else if (account.archived) record.closed += 1;
      else record.tail += 1;
    }
    return record;
  });
}

export function coverageCell(record: MonthCoverage, name: string): CoverageCell {
  const head = `${name} · ${monthText(record.month)}`;
  if (record.eligible === 0) return { key: record.month, blank: true, fill: 0 };
  if (record.closed === record.eligible) {
    return { key: record.month, fill: 0, closed: true, tip: `${head}: счёт закрыт` };
  }
  const open = record.eligible - record.closed;
  const parts = [`${record.covered} из ${open} ${plural(open, "день", "дня", "дней")} с выпиской`];
  if (record.gap) parts.push(`пропуск ${record.gap}`);
  if (record.tail) parts.push(`без выписки ${record.tail}`);
  if (record.closed) parts.push("дальше счёт закрыт");
  return {
    key: record.month,
    fill: record.covered / open,
    warning: record.gap > 0,
    tip: `${head}: ${parts.join(", ")}`,
  };
}
