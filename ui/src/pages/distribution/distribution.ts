// The words and sums of the distribution page: labels, timing, plan titles, line rules and
// transfers, source days, and the plan totals in exact kopecks.
import { dayText, formatMoney, kopecks } from "../../core/format";
import type { AccountParamView, LineStatus, LineView, Mode, PlanView, Role } from "../../core/types";
import type { Tone } from "../../kit/controls";

export const ROLES: { role: Role; label: string }[] = [
  { role: "income", label: "Доходный" },
  { role: "savings", label: "Накопительный" },
  { role: "expense", label: "Расходный" },
  { role: "none", label: "Без роли" },
];

export const MODES: { mode: Mode; label: string }[] = [
  { mode: "limit", label: "до лимита" },
  { mode: "fixed", label: "фикс. сумма" },
  { mode: "on_demand", label: "по потребности" },
];

export const STATUSES: Record<LineStatus, { label: string; tone: Tone }> = {
  done: { label: "сделано", tone: "good" },
  partial: { label: "частично", tone: "warning" },
  pending: { label: "не сделано", tone: "neutral" },
  unknown: { label: "не проверить", tone: "neutral" },
  stays: { label: "останется на счёте", tone: "neutral" },
};

export const ROLE_HINT =
  "Доходный — счёт прихода выплаты, накопительный — получает остаток, расходный — пополняется при распределении.";
export const TOP_UP_HINT =
  "До лимита — доводит остаток до лимита; фикс. сумма — переводит её; по потребности — не пополняется при распределении. У доходного — буфер: сумма, которая остаётся на счёте.";
export const TIMING_HINT = "Каждая выплата или раз в месяц к числу — тогда в последнюю выплату до срока.";

export function roleLabel(role: Role): string {
  return ROLES.find((r) => r.role === role)?.label ?? role;
}

export function modeLabel(mode: Mode): string {
  return MODES.find((m) => m.mode === mode)?.label ?? mode;
}

export function whole(amount: string): string {
  return formatMoney(amount, "RUB", { whole: true });
}

export function timingText(payouts: string): string {
  return payouts === "all" ? "каждая выплата" : `к ${payouts} числу`;
}

export function planTitle(plan: PlanView, today: string): string {
  if (!plan.source) return "Следующая выплата · по текущим остаткам";
  return `Выплата ${dayText(plan.nominal ?? plan.day, today)} · ${plan.source}`;
}

export function ruleText(line: LineView): string {
  switch (line.kind) {
    case "buffer":
      return line.amount != null ? `буфер ${whole(line.amount)}` : "буфер";
    case "savings":
      return "остаток";
    case "item":
      return "обязательная статья";
    case "other":
      return "вне плана";
    case "expense":
      if (!line.mode) return "";
      if (line.mode === "on_demand") return "по потребности";
      return line.amount != null ? `${modeLabel(line.mode)} ${whole(line.amount)}` : modeLabel(line.mode);
  }
}

export function accountName(folder: string | null, accounts: AccountParamView[]): string {
  if (folder == null) return "—";
  return accounts.find((a) => a.account === folder)?.name ?? folder;
}

export function isNegative(amount: string | null): boolean {
  return amount != null && kopecks(amount) < 0n;
}

export function transferText(line: LineView, plan: PlanView, accounts: AccountParamView[]): string {
  switch (line.kind) {
    case "item":
      return line.account ? `${line.name} → ${accountName(line.account, accounts)}` : line.name;
    case "savings": {
      const savings = line.account ? accountName(line.account, accounts) : "накопления";
      return isNegative(line.plan)
        ? `Снять из накоплений: ${savings} → ${accountName(plan.income_account, accounts)}`
        : `Накопления → ${savings}`;
    }
    case "buffer":
      return line.name;
    default:
      return `Пополнить → ${line.name}`;
  }
}

export function payoutDaysText(days: number[]): string {
  if (days.length === 0) return "по факту поступления";
  if (days.length === 1) return `${days[0]}-го`;
  return `${days.slice(0, -1).join(", ")} и ${days[days.length - 1]}`;
}

// What the payout must cover beyond the income account's balance; none when a counted line has no plan.
export function neededFromPayout(plan: PlanView): bigint | null {
  const counted = plan.lines.filter((l) => l.kind !== "savings" && l.kind !== "other" && l.mode !== "on_demand");
  if (counted.some((l) => l.plan == null)) return null;
  const sum = counted.reduce((s, l) => s + kopecks(l.plan as string), 0n);
  return sum - (plan.income_before != null ? kopecks(plan.income_before) : 0n);
}

export function leftToTransfer(plan: PlanView): bigint {
  return plan.lines
    .filter((l) => l.status === "partial" || l.status === "pending")
    .reduce((s, l) => s + (l.remaining != null ? kopecks(l.remaining) : 0n), 0n);
}

export function doneCount(plan: PlanView): { done: number; all: number } {
  const counted = plan.lines.filter((l) => l.status != null && l.status !== "stays");
  return { done: counted.filter((l) => l.status === "done").length, all: counted.length };
}

export function hasDiscrepancy(line: Pick<LineView, "plan" | "fact">): boolean {
  if (line.plan == null || line.fact == null) return false;
  const diff = kopecks(line.plan) - kopecks(line.fact);
  return (diff < 0n ? -diff : diff) >= 100n;
}

// A done line whose plan is under a rouble needed no transfer at all.
export function markLabel(line: LineView): string {
  const status = line.status as LineStatus;
  if (status === "done" && line.plan != null) {
    const plan = kopecks(line.plan);
    if ((plan < 0n ? -plan : plan) < 100n) return "переводить не нужно";
  }
  return STATUSES[status].label;
}

const ROLE_ORDER: Role[] = ["income", "savings", "expense", "none"];

export function accountsByRole(accounts: AccountParamView[]): AccountParamView[] {
  return ROLE_ORDER.flatMap((role) => accounts.filter((a) => a.role === role));
}

// The day of a "к числу" timing: digits only, two at most.
export function dayDigits(text: string): string {
  return text.replace(/\D/g, "").slice(0, 2);
}

// An amount as its rounded whole number for an input; empty without one.
export function wholeInput(amount: string | null): string {
  if (amount == null) return "";
  return formatMoney(amount, "RUB", { whole: true, bare: true }).replace(/\s/g, "").replace("\u2212", "-");
}
