// What the overview's cards compute from the reply: warning groups, as-of phrases, rate texts.
import { dayText, groupDigits, kopecks, kopecksText, parseDay } from "../../core/format";
import type { AccountView, Category, Warning, WarningKind } from "../../core/types";

export const WARNING_ORDER: { kind: WarningKind; title: string | null; critical: boolean }[] = [
  { kind: "no_balance", title: "Нет остатка в выписках — введите текущий", critical: true },
  { kind: "broker", title: "Операции брокера не вошли в учёт", critical: true },
  { kind: "label_conflict", title: null, critical: true },
  { kind: "no_rate", title: null, critical: false },
  { kind: "snapshot", title: "Ручной остаток расходится с операциями", critical: false },
  { kind: "gap", title: "Пропуск между выписками", critical: false },
  { kind: "stale", title: "Выписки старше двух недель", critical: false },
  { kind: "unmatched", title: null, critical: false },
  { kind: "pattern", title: "Шаблоны отложены", critical: false },
  { kind: "proposals", title: null, critical: false },
];

export interface WarningGroup {
  kind: WarningKind;
  title: string | null;
  critical: boolean;
  warnings: Warning[];
}

export function warningGroups(warnings: Warning[]): WarningGroup[] {
  return WARNING_ORDER.map((w) => ({ ...w, warnings: warnings.filter((x) => x.kind === w.kind) })).filter(
    (g) => g.warnings.length > 0,
  );
}

// Folded, the first group and the critical ones are listed.
export function shownGroups(groups: WarningGroup[], all: boolean): WarningGroup[] {
  return all ? groups : groups.filter((g, i) => i === 0 || g.critical);
}

export function asOfPhrase(accounts: AccountView[], today: string): string | null {
  const days = accounts
    .filter((a) => !a.archived && a.balance != null && a.as_of != null)
    .map((a) => a.as_of as string)
    .sort();
  if (days.length === 0) return null;
  const first = days[0];
  const last = days[days.length - 1];
  if (first === last) return `на ${dayText(first, today)}`;
  if (first.slice(0, 7) === last.slice(0, 7)) return `на ${parseDay(first).getDate()}–${dayText(last, today)}`;
  return `на ${dayText(first, today)} – ${dayText(last, today)}`;
}

export function rateText(rate: string): string {
  const value = Number(rate);
  const fixed = value.toFixed(value < 10 ? 4 : 2).replace(/\.?0+$/, "");
  const [int, frac] = fixed.split(".");
  return groupDigits(int) + (frac ? "," + frac : "") + "\u00a0₽";
}

export function missingBalanceText(count: number): string | null {
  if (count === 0) return null;
  if (count === 1) return "не учтён 1 счёт без остатка — введите его остаток";
  return `не учтены счета без остатка (${count}) — введите их остатки`;
}

export function salarySplit(income: Category[], incomeRub: string): { salary: string; rest: string } {
  const salary = income.filter((c) => c.code === "salary").reduce((s, c) => s + kopecks(c.rub), 0n);
  return { salary: kopecksText(salary), rest: kopecksText(kopecks(incomeRub) - salary) };
}

export function categoryLabel(c: Pick<Category, "name" | "by_party">): string {
  return c.by_party ? `${c.name} · по стороне` : c.name;
}
