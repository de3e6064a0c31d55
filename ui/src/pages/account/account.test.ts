import { expect, test } from "vitest";
import type { AccountView } from "../../core/types";
import { archiveRefusal, historyLabel } from "./account";
import { coverageCell, monthCoverage, monthStarts } from "./coverage";

const S = "\u00a0";

function account(extra: Partial<AccountView>): AccountView {
  return {
    id: "a", name: "Black", bank: "t-bank", bank_name: "Т-Банк", archived: false, kind: "", currency: "RUB",
    data_from: "2025-03-20", data_to: "2025-05-10", balance: "0.00", balance_rub: null, as_of: null, stale: false,
    has_snapshot: false, statements: [], ...extra,
  };
}

function statement(from: string, to: string) {
  return { from, to, created: null, file: null, name: null, imported: "", opening: null, closing: null };
}

test.each([
  [undefined, null],
  [account({ archived: true, balance: "5.00" }), null],
  [account({ balance: "0.00" }), null],
  [account({ balance: null }), "В архив убирается только пустой счёт. Остаток этого счёта неизвестен — введите остаток 0 на день закрытия, затем архивируйте."],
  [account({ balance: "12.50" }), `В архив убирается только пустой счёт, а на нём сейчас 12,50${S}₽. Переведите остаток на другой счёт — когда в выписке будет ноль, счёт можно убрать.`],
])("archive refusal %#", (a, want) => {
  expect(archiveRefusal(a)).toBe(want);
});

test("month starts", () => {
  expect(monthStarts("2024-11-20", "2025-02-03")).toEqual(["2024-11-01", "2024-12-01", "2025-01-01", "2025-02-01"]);
});

test("data from the 20th with a statement to the 31st is a full month", () => {
  const a = account({ data_from: "2025-03-20", data_to: "2025-03-31", statements: [statement("2025-03-20", "2025-03-31")] });
  const [march] = monthCoverage(a, ["2025-03-01"], "2025-06-01");
  expect(march).toEqual({ month: "2025-03-01", eligible: 12, covered: 12, gap: 0, tail: 0, closed: 0 });
  const cell = coverageCell(march, "Black");
  expect(cell.fill).toBe(1);
  expect(cell.tip).toBe("Black · март 2025: 12 из 12 дней с выпиской");
});

test("an archived account ending on 10 May: the rest is closed", () => {
  const a = account({
    archived: true,
    data_from: "2025-04-01",
    data_to: "2025-05-10",
    statements: [statement("2025-04-01", "2025-04-15"), statement("2025-04-21", "2025-05-10")],
  });
  const [april, may, june] = monthCoverage(a, ["2025-04-01", "2025-05-01", "2025-06-01"], "2025-06-15");
  expect(april).toMatchObject({ eligible: 30, covered: 25, gap: 5 });
  expect(coverageCell(april, "Black")).toMatchObject({ warning: true, tip: "Black · апрель 2025: 25 из 30 дней с выпиской, пропуск 5" });
  expect(may).toMatchObject({ eligible: 31, covered: 10, closed: 21 });
  expect(coverageCell(may, "Black")).toMatchObject({ fill: 1, tip: "Black · май 2025: 10 из 10 дней с выпиской, дальше счёт закрыт" });
  expect(coverageCell(june, "Black")).toMatchObject({ closed: true, tip: "Black · июнь 2025: счёт закрыт" });
});

test("open days follow today; the plural follows the open days", () => {
  const a = account({ data_from: "2025-01-01", data_to: "2025-03-05", statements: [statement("2025-01-01", "2025-03-05")] });
  const [march, april] = monthCoverage(a, ["2025-03-01", "2025-04-01"], "2025-03-21");
  expect(march).toMatchObject({ eligible: 21, covered: 5, tail: 16 });
  expect(coverageCell(march, "Black").tip).toBe("Black · март 2025: 5 из 21 день с выпиской, без выписки 16");
  expect(coverageCell(april, "Black")).toEqual({ key: "2025-04-01", blank: true, fill: 0 });
});

test("history labels", () => {
  expect(historyLabel("2026-03-01", 200)).toBe("мар");
  expect(historyLabel("2026-03-02", 200)).toBe("");
  expect(historyLabel("2026-03-16", 40)).toBe("16.03");
  expect(historyLabel("2026-03-17", 40)).toBe("");
  expect(historyLabel("2026-03-05", 10)).toBe("5.03");
});
