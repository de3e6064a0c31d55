// The account page: header with the archive refusal, balance chart, coverage, tabs, and a
// snapshot moved to another day and undone.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { about, call, MONTH, ops, opsPage, overview, TODAY } from "./fixtures/data.mjs";
import { NBSP, startHarness } from "./harness.mjs";

const ID = "t-bank-black";
const FROM = "2025-01-01";

function points() {
  const out = [];
  for (let i = 199; i >= 0; i--) {
    const d = new Date(2026, 2, 20 - i);
    const day = `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
    out.push({ day, balance: (100000 + i * 137.5).toFixed(2), unknown: i > 150 && i < 170 });
  }
  return out;
}

const snapshot = {
  day: "2026-03-01",
  amount: "1000.00",
  note: "по приложению",
  from_statement: false,
  statements: "990.00",
  mismatch: "10.00",
};

function recording(balance, extra = []) {
  const o = overview(MONTH);
  o.accounts = o.accounts.map((a) =>
    a.id === ID
      ? {
          ...a,
          balance,
          balance_rub: balance,
          statements: [
            { from: "2025-01-01", to: "2026-01-09", created: null, file: null, name: "statement_2026.pdf", imported: "", opening: "0.00", closing: "900.00" },
            { from: "2026-02-01", to: "2026-03-05", created: null, file: null, name: "statement_***1234.pdf", imported: "", opening: null, closing: "12.50" },
          ],
          has_snapshot: true,
        }
      : a,
  );
  return [
    call("about", {}, about),
    call("overview", MONTH, o),
    call("operations", { query: { ...MONTH, limit: 8 } }, opsPage(42, ops(8))),
    call("history", { account: ID, from: FROM, to: TODAY }, points()),
    call("operations", { query: { start: FROM, end: TODAY, account: ID, limit: 300 } }, opsPage(12, ops(12))),
    call("snapshots", { account: ID }, [snapshot]),
    ...extra,
  ];
}

let h;
before(async () => {
  h = await startHarness();
});
after(async () => h.stop());

async function openAccount(rec) {
  const s = await h.open(rec);
  await s.page.getByText("Требует внимания · 3").waitFor();
  await s.page.getByRole("navigation", { name: "Разделы" }).getByRole("button", { name: /Black/ }).click();
  await s.page.getByRole("heading", { name: "Black" }).waitFor();
  return s;
}

test("a balance of 12,50 keeps the account out of the archive", async () => {
  const s = await openAccount(recording("12.50"));
  const { page } = s;
  assert.ok(await page.getByRole("button", { name: "В архив" }).isDisabled());
  const reason = await page.locator("[aria-label^='В архив нельзя.']").getAttribute("aria-label");
  assert.ok(reason.includes(`на нём сейчас 12,50${NBSP}₽`), reason);
  await page.getByRole("tab", { name: "Операции · 12" }).waitFor();
  assert.ok(await page.getByText("Покрытие выписками").isVisible());
  await s.shot("account");
  await page.getByRole("tab", { name: "Выписки · 2" }).click();
  assert.ok(await page.getByText("01.02.2026 — 05.03.2026").isVisible());
  await s.check();
});

test("a snapshot moved from 1 to 2 March, then undone", async () => {
  const moved = [
    call("set_snapshot", { account: ID, dayIso: "2026-03-02", amount: "1000,00", note: "по приложению" }, null),
    call("delete_snapshot", { account: ID, dayIso: "2026-03-01" }, null),
    call("delete_snapshot", { account: ID, dayIso: "2026-03-02" }, null),
    call("set_snapshot", { account: ID, dayIso: "2026-03-01", amount: "1000.00", note: "по приложению" }, null),
  ];
  const s = await openAccount(recording("152340.50", moved));
  const { page } = s;
  await page.getByRole("tab", { name: /Остатки · 1/ }).click();
  assert.ok(await page.getByText(`расходится на +10,00${NBSP}₽`).isVisible());
  await page.getByRole("button", { name: "Изменить остаток" }).click();
  const dialog = page.getByRole("dialog", { name: "Изменить остаток · Black" });
  await dialog.waitFor();
  assert.equal(await page.evaluate(() => document.activeElement?.getAttribute("placeholder")), "12 345,67");
  await dialog.getByLabel("На конец дня").fill("2026-03-02");
  await s.shot("dialog-balance");
  // The toast's own timer stands still until the test is done with it.
  await s.pauseClock();
  await dialog.getByRole("button", { name: "Сохранить" }).click();
  await page.getByText("Остаток изменён").waitFor();
  assert.ok(await page.getByText("Black на 02.03.2026").isVisible());
  await page.getByRole("button", { name: "Отменить" }).click();
  await page.getByText("Отменено").waitFor();
  const writes = (await s.calls()).filter((c) => c.includes("_snapshot"));
  assert.deepEqual(
    writes.map((c) => c.replace(/ .*dayIso":"([\d-]+)".*/, " $1")),
    ["set_snapshot 2026-03-02", "delete_snapshot 2026-03-01", "delete_snapshot 2026-03-02", "set_snapshot 2026-03-01"],
  );
  await s.check();
});

test("an account without a balance asks for one", async () => {
  const s = await h.open([
    call("about", {}, about),
    call("overview", MONTH, overview(MONTH)),
    call("operations", { query: { ...MONTH, limit: 8 } }, opsPage(42, ops(8))),
    call("history", { account: "alfa-main", from: "2025-03-01", to: TODAY }, []),
    call("operations", { query: { start: "2025-03-01", end: TODAY, account: "alfa-main", limit: 300 } }, opsPage(0, [])),
    call("snapshots", { account: "alfa-main" }, []),
  ]);
  await s.page.getByText("Требует внимания · 3").waitFor();
  await s.page.getByRole("navigation", { name: "Разделы" }).getByRole("button", { name: /Текущий/ }).click();
  await s.page.getByText("В выписках этого банка нет остатка — введите его по приложению банка").waitFor();
  assert.ok(await s.page.getByRole("button", { name: "В архив" }).isDisabled());
  await s.page.getByText("Операций нет").waitFor();
  await s.shot("account-no-balance");
  await s.check();
});
