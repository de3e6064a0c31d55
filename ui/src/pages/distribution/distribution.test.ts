import { describe, expect, it } from "vitest";
import type { AccountParamView, LineView, PlanView } from "../../core/types";
import {
  accountsByRole, dayDigits, doneCount, hasDiscrepancy, leftToTransfer, markLabel, neededFromPayout, payoutDaysText,
  planTitle, ruleText, timingText, transferText, wholeInput,
} from "./distribution";

function line(extra: Partial<LineView>): LineView {
  return {
    kind: "expense", name: "Карта", account: "card", mode: "limit", amount: null, before: null, before_on: null,
    plan: null, fact: null, after: null, status: null, remaining: null, ...extra,
  };
}

function plan(lines: LineView[], extra: Partial<PlanView> = {}): PlanView {
  return {
    source: "ООО Ромашка", nominal: "2026-03-10", day: "2026-03-10", salary: "200000.00", salary_estimated: false,
    income_account: "main", income_before: "10000.00", before_day: "2026-03-09", available: "210000.00",
    fact_to: null, has_params: true, lines, ...extra,
  };
}

const accounts = [
  { account: "main", name: "Зарплатная", role: "income" },
  { account: "save", name: "Копилка", role: "savings" },
  { account: "usd", name: "Валютный", role: "none" },
  { account: "card", name: "Карта", role: "expense" },
] as AccountParamView[];

describe("distribution texts", () => {
  it.each([
    [[5, 20], "5 и 20"],
    [[1, 10, 25], "1, 10 и 25"],
    [[10], "10-го"],
    [[], "по факту поступления"],
  ])("payout days %j", (days, text) => {
    expect(payoutDaysText(days)).toBe(text);
  });

  it("timing and titles", () => {
    expect(timingText("all")).toBe("каждая выплата");
    expect(timingText("15")).toBe("к 15 числу");
    expect(planTitle(plan([]), "2026-03-20")).toBe("Выплата 10 марта · ООО Ромашка");
    expect(planTitle(plan([], { nominal: null, day: "2025-12-05" }), "2026-03-20")).toBe("Выплата 5 декабря 2025 · ООО Ромашка");
    expect(planTitle(plan([], { source: null }), "2026-03-20")).toBe("Следующая выплата · по текущим остаткам");
  });

  it.each([
    [line({ kind: "buffer", amount: "5000.00" }), "буфер 5\u00a0000\u00a0₽"],
    [line({ kind: "savings" }), "остаток"],
    [line({ kind: "item" }), "обязательная статья"],
    [line({ kind: "other" }), "вне плана"],
    [line({ mode: "on_demand", amount: "100.00" }), "по потребности"],
    [line({ mode: "fixed", amount: "15000.00" }), "фикс. сумма 15\u00a0000\u00a0₽"],
    [line({ mode: "limit" }), "до лимита"],
    [line({ mode: null }), ""],
  ])("rule %#", (l, text) => {
    expect(ruleText(l)).toBe(text);
  });

  it.each([
    [line({ kind: "item", name: "Ипотека", account: "card" }), "Ипотека → Карта"],
    [line({ kind: "item", name: "Ипотека", account: null }), "Ипотека"],
    [line({ kind: "savings", account: "save", plan: "-5000.00" }), "Снять из накоплений: Копилка → Зарплатная"],
    [line({ kind: "savings", account: "save", plan: "5000.00" }), "Накопления → Копилка"],
    [line({ kind: "savings", account: null, plan: "5000.00" }), "Накопления → накопления"],
    [line({ kind: "buffer", name: "Зарплатная" }), "Зарплатная"],
    [line({ name: "Карта" }), "Пополнить → Карта"],
    [line({ kind: "other", name: "Вклад" }), "Пополнить → Вклад"],
  ])("transfer %#", (l, text) => {
    expect(transferText(l, plan([]), accounts)).toBe(text);
  });
});

describe("plan sums", () => {
  it("needs the counted plans minus the balance; none when one is missing", () => {
    const lines = [
      line({ plan: "30000.00" }),
      line({ kind: "item", plan: "26562.00" }),
      line({ mode: "on_demand", plan: null }),
      line({ kind: "savings", plan: null }),
    ];
    expect(neededFromPayout(plan(lines))).toBe(4656200n);
    expect(neededFromPayout(plan(lines, { income_before: null }))).toBe(5656200n);
    expect(neededFromPayout(plan([...lines, line({ plan: null })]))).toBeNull();
  });

  it("counts what is left and what is done", () => {
    const p = plan([
      line({ status: "done", plan: "0.40" }),
      line({ status: "partial", remaining: "1500.00" }),
      line({ status: "pending", remaining: null }),
      line({ status: "stays" }),
      line({ status: null }),
    ]);
    expect(leftToTransfer(p)).toBe(150000n);
    expect(doneCount(p)).toEqual({ done: 1, all: 3 });
    expect(markLabel(p.lines[0])).toBe("переводить не нужно");
    expect(markLabel(line({ status: "done", plan: "-1.00" }))).toBe("сделано");
    expect(markLabel(p.lines[1])).toBe("частично");
  });

  it.each([
    ["100.00", "99.00", true],
    ["100.00", "99.01", false],
    ["100.00", null, false],
  ])("plan %s, fact %s: discrepancy %s", (p, f, yes) => {
    expect(hasDiscrepancy({ plan: p, fact: f })).toBe(yes);
  });

  it("orders accounts by role, keeps digits of a day, rounds amounts for inputs", () => {
    expect(accountsByRole(accounts).map((a) => a.account)).toEqual(["main", "save", "card", "usd"]);
    expect(dayDigits("3a1")).toBe("31");
    expect(dayDigits("123")).toBe("12");
    expect(wholeInput("26562.50")).toBe("26563");
    expect(wholeInput(null)).toBe("");
  });
});
