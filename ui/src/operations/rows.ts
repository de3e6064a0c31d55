// What an operation row says: its kind, title, category text, amount note and day totals.
import {
  ArrowDownLeft, ArrowLeftRight, ArrowUpRight, Ban, Briefcase, CircleDashed, Landmark, Repeat, TriangleAlert, Undo2,
  type LucideIcon,
} from "lucide-react";
import { approxRub, formatMoney, kopecks, kopecksText } from "../core/format";
import type { OpView } from "../core/types";
import type { ChipTone } from "../kit/StatusDot";

export const GROUPS: Record<string, { label: string; explanation?: string }> = {
  "поступление": { label: "Поступление" },
  "трата": { label: "Трата" },
  "перевод": { label: "Свой перевод", explanation: "Между своими счетами: в траты и поступления не входит." },
  "конвертация": {
    label: "Конвертация",
    explanation: "Покупка и продажа валюты между своими счетами — движение своих денег: не трата и не доход.",
  },
  "внутри": { label: "Внутри счёта", explanation: "Автоперевод банка между текущим счётом и вкладом." },
  "вне итогов": { label: "Вне итогов", explanation: "Продажа имущества, инвестиции — не доход и не трата." },
  "без пары": { label: "Свой перевод без пары", explanation: "Свой перевод, второй стороны в базе нет — не трата." },
};

export function groupLabel(group: string): string {
  return GROUPS[group]?.label ?? group;
}

export function isNeutral(group: string): boolean {
  return group !== "поступление" && group !== "трата";
}

export type RowKindName = "cancel" | "refund" | "salary" | "income" | "spending" | "unmatched" | "own";

export interface RowKind {
  kind: RowKindName;
  icon: LucideIcon;
  tone: ChipTone;
  label: string;
}

const OWN_ICONS: Record<string, LucideIcon> = {
  "перевод": ArrowLeftRight,
  "конвертация": Repeat,
  "внутри": CircleDashed,
  "вне итогов": Landmark,
};

export function rowKind(op: Pick<OpView, "mark" | "group" | "category_code">): RowKind {
  if (op.mark === "cancel") return { kind: "cancel", icon: Ban, tone: "muted", label: "Отменена" };
  if (op.mark === "refund") return { kind: "refund", icon: Undo2, tone: "warning", label: "Возврат" };
  if (op.group === "поступление" && op.category_code === "salary") {
    return { kind: "salary", icon: Briefcase, tone: "good", label: "От работодателя" };
  }
  if (op.group === "поступление") return { kind: "income", icon: ArrowDownLeft, tone: "good", label: "Поступление" };
  if (op.group === "трата") return { kind: "spending", icon: ArrowUpRight, tone: "critical", label: "Трата" };
  if (op.group === "без пары") {
    return { kind: "unmatched", icon: TriangleAlert, tone: "warning", label: "Свой перевод без пары" };
  }
  return { kind: "own", icon: OWN_ICONS[op.group] ?? ArrowLeftRight, tone: "neutral", label: groupLabel(op.group) };
}

export function operationTitle(op: OpView, inAccount = false): string {
  if (op.counterpart) {
    const positive = kopecks(op.amount) > 0n;
    return inAccount && positive
      ? `${op.counterpart.account_name} → ${op.account_name}`
      : `${op.account_name} → ${op.counterpart.account_name}`;
  }
  return op.party || op.title || "—";
}

export function amountNote(op: OpView): string | null {
  const c = op.counterpart;
  if (c && c.currency !== op.currency) return "→ " + formatMoney(c.amount.replace(/^-/, ""), c.currency);
  if (op.op_currency && op.op_amount && op.op_currency !== op.currency) return formatMoney(op.op_amount, op.op_currency);
  if (op.currency !== "RUB" && op.amount_rub != null) return approxRub(op.amount_rub);
  return null;
}

export function categoryText(op: OpView): string {
  const kind = rowKind(op).kind;
  if (kind === "cancel") return "отменена";
  if (op.group === "вне итогов") return `${op.category} · вне итогов`;
  if (op.fx_unpaired) return "второй валюты нет в выписках";
  if (kind === "own" || kind === "unmatched") return groupLabel(op.group);
  return op.category_party ? `${op.category} · по стороне` : op.category;
}

// The day's total in roubles: counted groups only, cancelled and unpriced rows left out.
export function dayTotal(ops: OpView[]): { amount: string; approx: boolean } | null {
  let total = 0n;
  let approx = false;
  for (const op of ops) {
    if (isNeutral(op.group) || op.mark === "cancel" || op.amount_rub == null) continue;
    total += kopecks(op.amount_rub);
    if (op.currency !== "RUB") approx = true;
  }
  return total === 0n ? null : { amount: kopecksText(total), approx };
}

export function dayGroups(ops: OpView[]): { date: string; ops: OpView[] }[] {
  const groups: { date: string; ops: OpView[] }[] = [];
  for (const op of ops) {
    const last = groups[groups.length - 1];
    if (last && last.date === op.date) last.ops.push(op);
    else groups.push({ date: op.date, ops: [op] });
  }
  return groups;
}
