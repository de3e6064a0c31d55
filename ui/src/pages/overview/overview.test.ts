import { expect, test } from "vitest";
import type { AccountView, Warning } from "../../core/types";
import { asOfPhrase, missingBalanceText, rateText, salarySplit, shownGroups, warningGroups } from "./overview";

const S = "\u00a0";

function account(as_of: string | null, extra: Partial<AccountView> = {}): AccountView {
  return {
    id: as_of ?? "x", name: "", bank: "", bank_name: "", archived: false, kind: "", currency: "RUB",
    data_from: "2025-01-01", data_to: "2026-03-05", balance: as_of ? "1.00" : null, balance_rub: null, as_of,
    stale: false, has_snapshot: false, statements: [], ...extra,
  };
}

test.each([
  [[account("2026-03-05"), account("2026-03-05")], "на 5 марта"],
  [[account("2026-03-05"), account("2026-03-03")], "на 3–5 марта"],
  [[account("2026-02-28"), account("2026-03-05")], "на 28 февраля – 5 марта"],
  [[account("2026-03-05"), account("2025-01-01", { archived: true })], "на 5 марта"],
  [[account(null)], null],
])("as-of phrase %#", (accounts, want) => {
  expect(asOfPhrase(accounts, "2026-03-20")).toBe(want);
});

test.each([
  ["92.5", `92,5${S}₽`],
  ["0.2", `0,2${S}₽`],
  ["12.3456", `12,35${S}₽`],
  ["1.23456", `1,2346${S}₽`],
  ["90.0000", `90${S}₽`],
  ["1234.5", `1${S}234,5${S}₽`],
])("rate %s", (rate, want) => {
  expect(rateText(rate)).toBe(want);
});

function warning(kind: Warning["kind"]): Warning {
  return { kind, text: kind, account: null, from: null, to: null };
}

test("warning groups in their order; folded, the first and the critical ones", () => {
  const groups = warningGroups([warning("gap"), warning("stale"), warning("no_rate"), warning("gap")]);
  expect(groups.map((g) => [g.kind, g.warnings.length])).toEqual([["no_rate", 1], ["gap", 2], ["stale", 1]]);
  expect(shownGroups(groups, false).map((g) => g.kind)).toEqual(["no_rate"]);
  const critical = warningGroups([warning("label_conflict"), warning("no_balance"), warning("proposals")]);
  expect(shownGroups(critical, false).map((g) => g.kind)).toEqual(["no_balance", "label_conflict"]);
  expect(shownGroups(critical, true)).toHaveLength(3);
  expect(warningGroups([])).toEqual([]);
  // Broker rows the ledger does not hold are always in view.
  const broker = warningGroups([warning("gap"), warning("broker"), warning("no_balance"), warning("broker")]);
  expect(shownGroups(broker, false).map((g) => [g.kind, g.warnings.length])).toEqual([
    ["no_balance", 1],
    ["broker", 2],
  ]);
});

test("patterns set aside form their own group, listed and not critical", () => {
  const groups = warningGroups([warning("proposals"), warning("pattern"), warning("unmatched"), warning("pattern")]);
  expect(groups.map((g) => [g.kind, g.title, g.critical, g.warnings.length])).toEqual([
    ["unmatched", null, false, 1],
    ["pattern", "Шаблоны отложены", false, 2],
    ["proposals", null, false, 1],
  ]);
  expect(shownGroups(warningGroups([warning("pattern"), warning("gap")]), false).map((g) => g.kind)).toEqual(["gap"]);
  expect(shownGroups(warningGroups([warning("pattern")]), false).map((g) => g.kind)).toEqual(["pattern"]);
});

test("missing balances and the salary split", () => {
  expect(missingBalanceText(0)).toBeNull();
  expect(missingBalanceText(1)).toBe("не учтён 1 счёт без остатка — введите его остаток");
  expect(missingBalanceText(3)).toBe("не учтены счета без остатка (3) — введите их остатки");
  const income = [
    { name: "Зарплата", code: "salary", by_party: false, rub: "100000.10" },
    { name: "Премия", code: "salary", by_party: false, rub: "0.20" },
    { name: "Кешбэк", code: null, by_party: false, rub: "5.00" },
  ];
  expect(salarySplit(income, "100005.30")).toEqual({ salary: "100000.30", rest: "5.00" });
});
