import { expect, test } from "vitest";
import type { OpsTotals } from "../../core/types";
import {
  categoryOptions, chooseCategory, chooseGroup, currentChoice, feedQuery, feedSubtitle, groupChoices, totalsPhrase,
  widerPeriod,
} from "./feed";

const S = "\u00a0";
const month = { kind: "month" as const, start: "2026-03-01", end: "2026-03-20" };

test("the query: snake case inside, empty filters left out", () => {
  expect(feedQuery(month, { group: "поступление", notCode: "salary", account: "" }, "  кофе ", 300)).toEqual({
    start: "2026-03-01",
    end: "2026-03-20",
    text: "кофе",
    group: "поступление",
    not_code: "salary",
    limit: 300,
  });
  expect(feedQuery(month, {}, "   ", 600)).toEqual({ start: "2026-03-01", end: "2026-03-20", limit: 600 });
});

test("group choices", () => {
  expect(currentChoice({ group: "поступление", code: "salary" })).toBe("salary");
  expect(currentChoice({ group: "поступление" })).toBe("income");
  expect(currentChoice({})).toBe("");
  expect(groupChoices({ group: "внутри" }).at(-1)).toEqual({ value: "внутри", label: "внутри", filter: { group: "внутри" } });
  expect(groupChoices({}).find((c) => c.value === "перевод")?.hint).toBe(
    "Между своими счетами: в траты и поступления не входит.",
  );
  const salary = groupChoices({}).find((c) => c.value === "salary")!;
  expect(chooseGroup({ text: "x", account: "a", category: "Кафе", group: "трата" }, salary)).toEqual({
    text: "x", account: "a", group: "поступление", code: "salary",
  });
  expect(chooseCategory({ text: "x", group: "трата", code: "c", notCode: "n" }, "Кафе")).toEqual({
    text: "x", account: undefined, category: "Кафе",
  });
  expect(chooseCategory({ group: "трата", category: "Кафе" }, "")).toEqual({ group: "трата", category: undefined });
});

function totals(extra: Partial<OpsTotals>): OpsTotals {
  return {
    spending_rub: "-1500.40", income_rub: "2000.50", neutral_rub: "-300.00", spending: 0, income: 0, neutral: 0,
    approx: false, unpriced: 0, ...extra,
  };
}

test.each([
  [totals({}), ""],
  [totals({ spending: 2 }), `−1${S}500${S}₽`],
  [totals({ neutral: 1 }), `−300${S}₽`],
  [totals({ spending: 2, income: 1 }), `траты −1${S}500${S}₽ · поступления +2${S}001${S}₽`],
  [totals({ spending: 2, neutral: 1, approx: true }), `≈ траты −1${S}500${S}₽`],
  [totals({ income: 1, unpriced: 2 }), `+2${S}001${S}₽ · 2 без курса ЦБ`],
  [totals({ unpriced: 1 }), "1 без курса ЦБ"],
])("totals phrase %#", (t, want) => {
  expect(totalsPhrase(t)).toBe(want);
});

test("subtitles", () => {
  expect(feedSubtitle(1, totals({ spending: 1 }), false)).toBe("1 операция");
  expect(feedSubtitle(22, totals({ spending: 1 }), true)).toBe(`22 операции · −1${S}500${S}₽`);
  expect(feedSubtitle(0, totals({}), true)).toBe("0 операций");
});

test("a wider period runs from the earliest data to today", () => {
  const accounts = [{ data_from: "2025-06-01" }, { data_from: "2025-01-03" }] as never[];
  expect(widerPeriod(accounts, month, "2026-03-20")).toEqual({ kind: "custom", start: "2025-01-03", end: "2026-03-20" });
  expect(widerPeriod(accounts, { kind: "custom", start: "2025-01-03", end: "2026-03-20" }, "2026-03-20")).toBeNull();
  expect(widerPeriod([], month, "2026-03-20")).toBeNull();
});

test("category options by kind, own transfers, then parties without a category", () => {
  const cat = (id: number, name: string, kind: "income" | "spending" | "refund" | "outside", code: string | null = null) => ({
    id, name, kind, code, rules: [], operations: 0, manual: 0,
  });
  const party = (label: string, owner = false, category: number | null = null) => ({
    id: 0, label, owner, incoming: "income", category, distribute: false, pay_days: "", untracked: false, bank: "",
    operations: 0, aliases: [],
  });
  const groups = categoryOptions(
    [cat(1, "Зарплата", "income", "salary"), cat(2, "Кафе", "spending"), cat(3, "Свой перевод", "spending", "own")],
    [party("Я", true), party("Аптека"), party("Кафе"), party("Дом", false, 2)],
  );
  expect(groups.map((g) => [g.label, g.options.map((o) => o.label)])).toEqual([
    ["Трата", ["Кафе"]],
    ["Доход", ["Зарплата"]],
    ["Свой перевод", ["Свой перевод"]],
    ["По стороне", ["Аптека · по стороне"]],
  ]);
});
