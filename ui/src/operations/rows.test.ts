import { expect, test } from "vitest";
import type { OpView } from "../core/types";
import { amountNote, categoryText, dayTotal, operationTitle, rowKind } from "./rows";

const S = "\u00a0";

function op(extra: Partial<OpView>): OpView {
  return {
    id: 1, day: "2026-03-05", date: "2026-03-05", time: null, account: "a", account_name: "Black", currency: "RUB",
    amount: "-100.00", amount_rub: "-100.00", op_amount: null, op_currency: null, description: "", title: "Title",
    party: "", party_unnamed: false, group: "трата", category: "Продукты", category_code: null,
    category_manual: false, category_party: false, income_side: false, kind: "", card: "", counterpart: null,
    mark: null, fx_unpaired: false, ...extra,
  };
}

test.each([
  [{ mark: "cancel" as const, group: "поступление" }, "cancel", "muted", "Отменена"],
  [{ mark: "refund" as const }, "refund", "warning", "Возврат"],
  [{ group: "поступление", category_code: "salary" }, "salary", "good", "От работодателя"],
  [{ group: "поступление" }, "income", "good", "Поступление"],
  [{ group: "трата" }, "spending", "critical", "Трата"],
  [{ group: "без пары" }, "unmatched", "warning", "Свой перевод без пары"],
  [{ group: "конвертация" }, "own", "neutral", "Конвертация"],
  [{ group: "внутри" }, "own", "neutral", "Внутри счёта"],
  [{ group: "что-то" }, "own", "neutral", "что-то"],
])("row kind of %o", (extra, kind, tone, label) => {
  const got = rowKind(op(extra));
  expect([got.kind, got.tone, got.label]).toEqual([kind, tone, label]);
});

test("titles", () => {
  const counterpart = { account: "b", account_name: "Накопительный", amount: "-500.00", currency: "RUB" };
  const incoming = op({ amount: "500.00", counterpart });
  expect(operationTitle(incoming, true)).toBe("Накопительный → Black");
  expect(operationTitle(incoming, false)).toBe("Black → Накопительный");
  expect(operationTitle(op({ amount: "-500.00", counterpart }), true)).toBe("Black → Накопительный");
  expect(operationTitle(op({ party: "Пятёрочка" }))).toBe("Пятёрочка");
  expect(operationTitle(op({ title: "" }))).toBe("—");
});

test("amount notes", () => {
  const fx = { account: "u", account_name: "USD", amount: "-10.50", currency: "USD" };
  expect(amountNote(op({ counterpart: fx }))).toBe(`→ 10,50${S}$`);
  expect(amountNote(op({ op_amount: "-9.99", op_currency: "EUR" }))).toBe(`−9,99${S}€`);
  expect(amountNote(op({ currency: "USD", amount_rub: "-925.40" }))).toBe(`≈${S}−925${S}₽`);
  expect(amountNote(op({}))).toBeNull();
});

test.each([
  [{ mark: "cancel" as const }, "отменена"],
  [{ group: "вне итогов", category: "Продажа" }, "Продажа · вне итогов"],
  [{ group: "конвертация", fx_unpaired: true }, "второй валюты нет в выписках"],
  [{ group: "перевод" }, "Свой перевод"],
  [{ category_party: true, category: "Аптека" }, "Аптека · по стороне"],
  [{}, "Продукты"],
])("category text of %o", (extra, want) => {
  expect(categoryText(op(extra))).toBe(want);
});

test("day totals count spending and income only, exactly", () => {
  expect(dayTotal([op({ amount_rub: "-0.10" }), op({ amount_rub: "-0.20" })])).toEqual({ amount: "-0.30", approx: false });
  expect(dayTotal([op({ mark: "cancel" }), op({ group: "перевод" })])).toBeNull();
  expect(dayTotal([op({ currency: "USD", amount_rub: "-925.00" }), op({ amount_rub: null })])).toEqual({
    amount: "-925.00",
    approx: true,
  });
  expect(dayTotal([op({ amount_rub: "99999999999999999999.99" }), op({ amount_rub: "0.01" })])?.amount).toBe(
    "100000000000000000000.00",
  );
});
