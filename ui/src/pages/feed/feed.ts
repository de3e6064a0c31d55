// The feed's filter: group choices, the query it sends, and the phrases of its header.
import { formatMoney, plural } from "../../core/format";
import type { FeedFilter } from "../../core/navigation";
import type { Period } from "../../core/period";
import type { AccountView, CategoryView, OpsQuery, OpsTotals, PartyView } from "../../core/types";
import { KINDS } from "../../edits/kinds";
import { GROUPS } from "../../operations/rows";

export interface GroupChoice {
  value: string;
  label: string;
  hint?: string;
  filter: FeedFilter;
}

const CHOICES: GroupChoice[] = [
  { value: "", label: "Все", filter: {} },
  { value: "трата", label: "Траты", filter: { group: "трата" } },
  { value: "salary", label: "Зарплата", filter: { group: "поступление", code: "salary" } },
  { value: "income", label: "Прочие поступления", filter: { group: "поступление", notCode: "salary" } },
  { value: "перевод", label: "Переводы", filter: { group: "перевод" } },
  { value: "конвертация", label: "Конвертация", filter: { group: "конвертация" } },
  { value: "без пары", label: "Без пары", filter: { group: "без пары" } },
  { value: "вне итогов", label: "Вне итогов", filter: { group: "вне итогов" } },
];

export function currentChoice(filter: FeedFilter): string {
  if (filter.group === "поступление") return filter.code === "salary" ? "salary" : "income";
  return filter.group ?? "";
}

export function groupChoices(filter: FeedFilter): GroupChoice[] {
  const withHints = CHOICES.map((c) => ({ ...c, hint: c.filter.group && GROUPS[c.filter.group]?.explanation }));
  const current = currentChoice(filter);
  if (withHints.some((c) => c.value === current)) return withHints;
  return [...withHints, { value: current, label: current, filter: { group: current } }];
}

// Choosing a group replaces group, category, code and notCode.
export function chooseGroup(filter: FeedFilter, choice: GroupChoice): FeedFilter {
  return { text: filter.text, account: filter.account, ...choice.filter };
}

export function chooseCategory(filter: FeedFilter, category: string): FeedFilter {
  if (!category) return { ...filter, category: undefined };
  return { text: filter.text, account: filter.account, category };
}

export function hasFilters(filter: FeedFilter): boolean {
  return !!(filter.text?.trim() || filter.account || filter.group || filter.category || filter.code || filter.notCode);
}

export function feedQuery(period: Period, filter: FeedFilter, text: string, limit: number): OpsQuery {
  const query: OpsQuery = { start: period.start, end: period.end };
  const trimmed = text.trim();
  if (trimmed) query.text = trimmed;
  if (filter.account) query.account = filter.account;
  if (filter.group) query.group = filter.group;
  if (filter.category) query.category = filter.category;
  if (filter.code) query.code = filter.code;
  if (filter.notCode) query.not_code = filter.notCode;
  query.limit = limit;
  return query;
}

function signedWhole(amount: string): string {
  return formatMoney(amount, "RUB", { whole: true, sign: true });
}

export function totalsPhrase(t: OpsTotals): string {
  const present = [t.spending > 0, t.income > 0, t.neutral > 0].filter(Boolean).length;
  let text = "";
  if (present === 1) {
    text = signedWhole(t.spending > 0 ? t.spending_rub : t.income > 0 ? t.income_rub : t.neutral_rub);
  } else if (present > 1) {
    const parts: string[] = [];
    if (t.spending > 0) parts.push(`траты ${signedWhole(t.spending_rub)}`);
    if (t.income > 0) parts.push(`поступления ${signedWhole(t.income_rub)}`);
    text = parts.length ? parts.join(" · ") : signedWhole(t.neutral_rub);
  }
  if (text && t.approx) text = "≈ " + text;
  const parts = [text, t.unpriced > 0 ? `${t.unpriced} без курса ЦБ` : ""].filter(Boolean);
  return parts.join(" · ");
}

export function feedSubtitle(total: number, totals: OpsTotals, filtered: boolean): string {
  const count = `${total} ${plural(total, "операция", "операции", "операций")}`;
  const phrase = filtered && total > 0 ? totalsPhrase(totals) : "";
  return phrase ? `${count} · ${phrase}` : count;
}

export function widerPeriod(accounts: AccountView[], period: Period, today: string): Period | null {
  if (accounts.length === 0) return null;
  const earliest = accounts.map((a) => a.data_from).sort()[0];
  if (period.start === earliest && period.end === today) return null;
  return { kind: "custom", start: earliest, end: today };
}

export interface OptionGroup {
  label: string;
  options: { value: string; label: string }[];
}

export function categoryOptions(categories: CategoryView[], parties: PartyView[]): OptionGroup[] {
  const groups: OptionGroup[] = KINDS.map(({ kind, label }) => ({
    label,
    options: categories.filter((c) => c.kind === kind && c.code !== "own").map((c) => ({ value: c.name, label: c.name })),
  }));
  groups.push({
    label: "Свой перевод",
    options: categories.filter((c) => c.code === "own").map((c) => ({ value: c.name, label: c.name })),
  });
  const names = new Set(categories.map((c) => c.name));
  groups.push({
    label: "По стороне",
    options: parties
      .filter((p) => !p.owner && p.category == null && !names.has(p.label))
      .map((p) => ({ value: p.label, label: `${p.label} · по стороне` })),
  });
  return groups.filter((g) => g.options.length > 0);
}
