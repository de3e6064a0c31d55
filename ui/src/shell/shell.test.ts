import { expect, test } from "vitest";
import type { AccountView } from "../core/types";
import { accountStatus } from "./accountStatus";
import { isNarrow, sidebarFolded } from "./sidebarFold";

function account(extra: Partial<AccountView>): AccountView {
  return {
    id: "a", name: "", bank: "", bank_name: "", archived: false, kind: "", currency: "RUB", data_from: "2025-01-01",
    data_to: "2026-03-05", balance: "1.00", balance_rub: null, as_of: "2026-03-20", stale: false,
    has_snapshot: false, statements: [], ...extra,
  };
}

test.each([
  [{ archived: true, balance: null }, "neutral", false, "В архиве: скрыт, но считается в капитале"],
  [{ balance: null }, "critical", true, "Остатка нет — в выписках его нет, введите текущий"],
  [{ stale: true, as_of: "2026-02-01" }, "warning", false, "Остаток на 1 февраля — выписки старше двух недель"],
  [{}, "good", false, "Остаток на сегодня"],
  [{ as_of: "2025-12-31" }, "good", false, "Остаток на 31 декабря 2025"],
])("status %o", (extra, tone, hollow, label) => {
  expect(accountStatus(account(extra), "2026-03-20")).toEqual({ tone, hollow, label });
});

test("narrow windows fold the sidebar unless opened for now", () => {
  // The rule is "below 836": 1100 − 264 = 836 is still wide.
  expect(isNarrow(1100, 264)).toBe(false);
  expect(isNarrow(1099, 264)).toBe(true);
  expect(isNarrow(1320, 264)).toBe(false);
  expect(sidebarFolded(true, false, false)).toBe(true);
  expect(sidebarFolded(true, false, true)).toBe(false);
  expect(sidebarFolded(false, true, true)).toBe(true);
  expect(sidebarFolded(false, false, false)).toBe(false);
});
