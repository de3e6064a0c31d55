import { afterEach, expect, test, vi } from "vitest";
import type { CategoryView, OpView, PartyView } from "../core/types";
import { countPhrase, effectLine, manualNote, namingCategory, offeredCategories, ruleDetail } from "./kinds";
import { editNotice } from "./useEditWithUndo";

function cat(id: number, name: string, kind: CategoryView["kind"], code: string | null = null): CategoryView {
  return { id, name, kind, code, rules: [], operations: 0, manual: 0 };
}

const categories = [
  cat(1, "Продукты", "spending", "other"),
  cat(2, "Зарплата", "income", "salary"),
  cat(3, "Возвраты", "refund"),
  cat(4, "Продажа", "outside"),
  cat(5, "Свой перевод", "spending", "own"),
  cat(6, "Проценты", "income", "interest"),
];

const spending = { income_side: false, category: "Продукты" };

test("categories offered to an operation", () => {
  expect(offeredCategories(categories, spending).map((c) => c.name)).toEqual([
    "Продукты", "Возвраты", "Продажа", "Свой перевод",
  ]);
  expect(offeredCategories(categories, { income_side: false, category: "Проценты" }).map((c) => c.id)).toEqual([
    1, 3, 4, 5, 6,
  ]);
  expect(offeredCategories(categories, { income_side: true, category: "Зарплата" }).map((c) => c.id)).toEqual([
    2, 4, 5, 6,
  ]);
});

test.each([
  [1, "1 операции"],
  [2, "2 операций"],
  [5, "5 операций"],
  [21, "21 операции"],
])("count phrase %d", (n, want) => {
  expect(countPhrase(n)).toBe(want);
});

test("effect phrases", () => {
  expect(effectLine(0)).toBe("Ничего не изменит");
  expect(effectLine(3)).toBe("Сменит категорию у 3 операций");
  expect(manualNote(1)).toBe(
    "Ещё у 1 операции категория выбрана вручную — правило их не изменит: ручной выбор важнее правила.",
  );
  expect(ruleDetail(0)).toBeUndefined();
  expect(ruleDetail(12)).toBe("категория сменилась у 12 операций");
});

function op(extra: Partial<OpView>) {
  return {
    category: "Продукты", category_manual: false, category_party: false, category_code: "other", group: "трата",
    income_side: false, ...extra,
  };
}

function party(label: string, category: number | null): PartyView {
  return {
    id: 1, label, owner: false, incoming: "income", category, distribute: false, pay_days: "", untracked: false,
    bank: "", operations: 0, aliases: [],
  };
}

test.each([
  ["a purchase by party gets the name", op({ category_party: true, category: "PYATEROCHKA" }), "Пятёрочка", [], "Пятёрочка · по стороне"],
  ["an 'other' purchase too", op({}), "Пятёрочка", [], "Пятёрочка · по стороне"],
  ["a hand choice stays", op({ category_manual: true }), "Пятёрочка", [], null],
  ["an empty name changes nothing", op({}), "  ", [], null],
  ["a known party brings its category", op({}), "Работа", [party("Работа", 2)], "Зарплата"],
  ["its own category changes nothing", op({ category: "Зарплата" }), "Работа", [party("Работа", 2)], null],
  ["income keeps its category", op({ group: "поступление", income_side: true }), "Пятёрочка", [], null],
  ["a named category stays", op({ category_code: null }), "Пятёрочка", [], null],
])("naming: %s", (_, operation, name, parties, want) => {
  expect(namingCategory(operation, name, parties as PartyView[], categories)).toBe(want);
});

afterEach(() => vi.unstubAllGlobals());

test("edit notices: text by op, undo only with an inverse that is sent back unchanged", async () => {
  const invoke = vi.fn(() => Promise.resolve(null));
  vi.stubGlobal("window", { __vrk: { invoke, listen: () => () => {} } });
  const inverse = { op: "restore_category", id: 7, name: "Дача" };
  const deleted = editNotice({ op: "delete_category", id: 7 }, inverse);
  expect(deleted?.text).toBe("Категория удалена");
  await deleted?.undo?.();
  expect(invoke).toHaveBeenCalledWith("registry_edit", { edit: inverse });
  expect(editNotice({ op: "rename_account", folder: "a", name: "b" }, null)).toBeNull();
  const marked = editNotice({ op: "mark", label: "x", pattern: "y" }, null, "«x» — у 2 операций");
  expect(marked).toEqual({ text: "Сторона названа", detail: "«x» — у 2 операций", undo: undefined });
});
