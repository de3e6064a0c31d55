// The category vocabulary shared by the editors: kinds, what an operation may be given, and the
// phrases of an effect.
import { plural } from "../core/format";
import type { CategoryKind, CategoryView, OpView, PartyView } from "../core/types";

export const KINDS: { kind: CategoryKind; label: string; explanation: string }[] = [
  { kind: "spending", label: "Трата", explanation: "входит в траты; входящие уменьшают траты категории" },
  { kind: "income", label: "Доход", explanation: "входит в поступления" },
  { kind: "refund", label: "Возврат", explanation: "уменьшает траты" },
  { kind: "outside", label: "Вне итогов", explanation: "ни в поступления, ни в траты: продажа имущества, инвестиции" },
];

export const RULE_SYNTAX =
  "Текст — как в выписке, без учёта регистра; re: — регулярное выражение; mcc:5411 — код вида торговой точки (есть у Альфы). Правило, добавленное позже, важнее.";

export function allowedKinds(op: Pick<OpView, "income_side">): CategoryKind[] {
  return op.income_side ? ["income", "outside"] : ["spending", "refund", "outside"];
}

export function offeredCategories(categories: CategoryView[], op: Pick<OpView, "income_side" | "category">): CategoryView[] {
  const kinds = allowedKinds(op);
  return categories.filter((c) => c.code === "own" || kinds.includes(c.kind) || c.name === op.category);
}

export function withParty(name: string, byParty: boolean): string {
  return byParty ? `${name} · по стороне` : name;
}

export function countPhrase(n: number): string {
  return `${n} ${plural(n, "операции", "операций", "операций")}`;
}

export function effectLine(affected: number): string {
  return affected > 0 ? `Сменит категорию у ${countPhrase(affected)}` : "Ничего не изменит";
}

export function manualNote(manual: number): string {
  return `Ещё у ${countPhrase(manual)} категория выбрана вручную — правило их не изменит: ручной выбор важнее правила.`;
}

export function ruleDetail(affected: number): string | undefined {
  return affected > 0 ? `категория сменилась у ${countPhrase(affected)}` : undefined;
}

// The category an operation would get from naming its counterparty, or none.
export function namingCategory(
  op: Pick<OpView, "category" | "category_manual" | "category_party" | "category_code" | "group" | "income_side">,
  name: string,
  parties: PartyView[],
  categories: CategoryView[],
): string | null {
  const label = name.trim();
  if (op.category_manual || !label) return null;
  const party = parties.find((p) => p.label === label);
  if (party && party.category != null) {
    const category = categories.find((c) => c.id === party.category)?.name ?? null;
    return category === op.category ? null : category;
  }
  const spending = op.group === "трата" && !op.income_side;
  if (spending && (op.category_party || op.category_code === "other" || op.category_code === "refund")) {
    return withParty(label, true);
  }
  return null;
}
