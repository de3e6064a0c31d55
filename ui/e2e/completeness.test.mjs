// Completeness: a gap focused from an overview warning and fetched after a login, the how-to of
// a bank without web access, unmatched groups with an operation opened in the panel.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { about, call, directory, MONTH, op, ops, opsPage, overview } from "./fixtures/data.mjs";
import { startHarness } from "./harness.mjs";

const completeness = {
  start: "2025-01-03",
  end: "2026-03-20",
  count: 3,
  in_rub: "5000.00",
  out_rub: "45000.00",
  missing_rates: [],
  groups: [
    {
      account: "t-bank-black", name: "Black", source: "Сбербанк", bank: true, bank_id: "sber", count: 2,
      in_rub: "0.00", out_rub: "45000.00", first: "2026-02-01", last: "2026-03-02",
      ops: [
        { id: 501, date: "2026-03-02", amount: "-40000.00", currency: "RUB", text: "Перевод на карту 4276 **** 1234" },
        { id: 502, date: "2026-02-01", amount: "-5000.00", currency: "RUB", text: "Перевод на карту 4276 **** 1234" },
      ],
    },
    {
      account: "alfa-main", name: "Текущий", source: "ИП Петров", bank: false, bank_id: null, count: 1,
      in_rub: "5000.00", out_rub: "0.00", first: "2026-01-15", last: "2026-01-15",
      ops: [{ id: 503, date: "2026-01-15", amount: "5000.00", currency: "RUB", text: "ИП Петров" }],
    },
  ],
  untracked: { count: 3, in_rub: "0.00", out_rub: "30000.00", accounts: [{ label: "Вклад в Сбере", bank: "sber", count: 3, in_rub: "0.00", out_rub: "30000.00" }] },
  gaps: [
    { account: "alfa-main", name: "Текущий", from: "2025-09-01", to: "2025-09-30" },
    { account: "t-bank-black", name: "Black", from: "2026-01-10", to: "2026-01-31" },
  ],
};

const tbank = (state) => ({
  id: "t-bank", title: "Т-Банк", state,
  jobs: [{ account: "t-bank-black", name: "Black", from: "2026-03-06", to: "2026-03-20" }], skipped: [],
});

const base = [
  call("about", {}, about),
  call("overview", MONTH, overview(MONTH)),
  call("operations", { query: { ...MONTH, limit: 8 } }, opsPage(42, ops(8))),
  call("completeness", {}, completeness),
  call("banks", {}, [tbank("closed")]),
];

let h;
before(async () => {
  h = await startHarness();
});
after(async () => h.stop());

test("a gap from the overview warning, fetched after the login", async () => {
  const s = await h.open([
    ...base,
    call("bank_open", { id: "t-bank" }, null),
    call(
      "bank_fetch_gap",
      { id: "t-bank", account: "t-bank-black", from: "2026-01-10", to: "2026-01-31" },
      { file: "gap.pdf", ok: true, message: "", account: "t-bank-black", added: 5, replaced: 0, known: false, snapshot: null, inbox: null, unknown: null },
    ),
  ]);
  const { page } = s;
  const warnings = page.locator("[data-card=warnings]");
  await warnings.getByRole("button", { name: "Ещё 1" }).click();
  await warnings.getByRole("button", { name: "Black" }).click();
  await page.getByRole("heading", { name: "Полнота данных" }).waitFor();
  const gap = page.locator('[data-gap="t-bank-black|2026-01-10"]');
  assert.equal(await gap.getAttribute("data-focused"), "");
  await s.shot("completeness");
  await gap.getByRole("button", { name: "Получить выписку" }).click();
  await gap.getByText("Войдите в окне банка — выписка закажется сама").waitFor();
  assert.ok(await gap.getByRole("button", { name: "Получить выписку" }).isDisabled());
  await s.emit("bank-state", { id: "t-bank", state: "ready" });
  await gap.getByText("+5 операций").waitFor();
  const other = page.locator('[data-gap="alfa-main|2025-09-01"]');
  await other.getByRole("button", { name: "Как получить выписку" }).click();
  assert.equal(
    await other.locator("[data-howto]").innerText(),
    "Альфа-Банк: закажите «Выписка по счёту» — за 1–30 сентября 2025 и загрузите PDF в «Выписках».",
  );
  await s.check();
});

test("a closed bank window ends the wait", async () => {
  const s = await h.open([...base, call("bank_open", { id: "t-bank" }, null)]);
  await s.page.getByRole("navigation", { name: "Разделы" }).getByRole("button", { name: "Полнота данных" }).click();
  const gap = s.page.locator('[data-gap="t-bank-black|2026-01-10"]');
  await gap.getByRole("button", { name: "Получить выписку" }).click();
  await gap.getByText("Войдите в окне банка — выписка закажется сама").waitFor();
  await s.emit("bank-state", { id: "t-bank", state: "closed" });
  await gap.getByText("окно банка закрыто — вход не выполнен").waitFor();
  await s.check();
});

test("an unmatched operation opens in the panel; a vanished one is named", async () => {
  const found = op(0, "2026-03-02", { id: 501, account: "t-bank-black", group: "без пары", title: "Перевод на карту", party: "" });
  const s = await h.open([
    ...base,
    call("directory", {}, directory),
    call("operations", { query: { start: "2026-03-02", end: "2026-03-02", account: "t-bank-black" } }, opsPage(1, [found])),
    call("operations", { query: { start: "2026-02-01", end: "2026-02-01", account: "t-bank-black" } }, opsPage(0, [])),
  ]);
  const { page } = s;
  await page.getByRole("navigation", { name: "Разделы" }).getByRole("button", { name: "Полнота данных" }).click();
  await page.getByText("Переводов без пары").waitFor();
  const group = page.locator("[data-card=group]");
  assert.ok(await group.getByText("Black · банк Сбербанк").isVisible());
  await group.locator('[data-row-id="501"]').click();
  await page.locator("aside").getByText("Свой перевод без пары").first().waitFor();
  await group.locator('[data-row-id="502"]').click();
  await page.getByText("операция не найдена — данные изменились, обновите раздел").waitFor();
  await s.check();
});
