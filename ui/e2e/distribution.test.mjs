// Distribution: the current and next payout, a missing balance entered from the plan, past
// payouts with a discrepancy, and the parameters' dialogs with the payloads they send.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { about, call, MONTH, ops, opsPage, overview } from "./fixtures/data.mjs";
import { NBSP, startHarness } from "./harness.mjs";

const line = (kind, name, account, extra = {}) => ({
  kind, name, account, mode: null, amount: null, before: null, before_on: null, plan: null, fact: null, after: null,
  status: null, remaining: null, ...extra,
});

const plan = (extra) => ({
  source: "ООО Ромашка", nominal: "2026-03-10", day: "2026-03-10", salary: "200000.00", salary_estimated: false,
  income_account: "alfa-main", income_before: "12000.00", before_day: "2026-03-09", available: "212000.00",
  fact_to: "2026-03-19", has_params: true, lines: [], ...extra,
});

const distribution = {
  today: "2026-03-20",
  current: plan({
    lines: [
      line("buffer", "Текущий", "alfa-main", { amount: "5000.00", plan: "5000.00", status: "stays" }),
      line("expense", "Black", "t-bank-black", { mode: "limit", amount: "30000.00", plan: "0.40", fact: "0.00", status: "done" }),
      line("item", "Ипотека", "t-bank-black", { plan: "26562.00", fact: "20000.00", status: "partial", remaining: "6562.00" }),
      line("savings", "Накопительный", "t-bank-save", { plan: "-5000.00", fact: "-5000.00", status: "done" }),
    ],
  }),
  next: plan({
    nominal: "2026-04-10", day: "2026-04-10", salary: "200000.00", salary_estimated: true, income_before: "8000.00",
    before_day: "2026-04-09", available: "208000.00", fact_to: null,
    lines: [
      line("buffer", "Текущий", "alfa-main", { amount: "5000.00", before: "8000.00", before_on: "2026-03-05", plan: "5000.00", after: "5000.00" }),
      line("expense", "Black", "t-bank-black", { mode: "limit", amount: "30000.00", plan: null }),
      line("item", "Ипотека", "t-bank-black", { plan: "26562.00" }),
      line("savings", "Накопительный", "t-bank-save", { plan: null }),
    ],
  }),
  payouts: [
    plan({
      lines: [
        line("expense", "Black", "t-bank-black", { mode: "limit", amount: "30000.00", plan: "18000.00", fact: "12000.00" }),
        line("savings", "Накопительный", "t-bank-save", { plan: "150000.00", fact: "150000.50" }),
      ],
    }),
    plan({ nominal: "2026-02-10", day: "2026-02-10", salary: "195000.00", has_params: false }),
  ],
  accounts: [
    { account: "t-bank-black", name: "Black", currency: "RUB", role: "expense", mode: "limit", amount: "30000.00", payouts: "all", since: "2026-01-15" },
    { account: "alfa-usd", name: "Валютный", currency: "USD", role: "none", mode: null, amount: null, payouts: "all", since: null },
    { account: "t-bank-save", name: "Накопительный", currency: "RUB", role: "savings", mode: null, amount: null, payouts: "all", since: "2026-01-15" },
    { account: "alfa-main", name: "Текущий", currency: "RUB", role: "income", mode: null, amount: "5000.00", payouts: "all", since: "2026-01-15" },
  ],
  items: [{ name: "Ипотека", amount: "26562.00", payout: "25", account: "t-bank-black", since: "2026-01-15" }],
  sources: [{ party: 4, label: "ООО Ромашка", days: [5, 20] }],
};

const base = [
  call("about", {}, about),
  call("overview", MONTH, overview(MONTH)),
  call("operations", { query: { ...MONTH, limit: 8 } }, opsPage(42, ops(8))),
  call("distribution", {}, distribution),
];

let h;
before(async () => {
  h = await startHarness();
});
after(async () => h.stop());

async function openDistribution(recording) {
  const s = await h.open(recording);
  await s.page.getByText("Требует внимания · 3").waitFor();
  await s.page.getByRole("navigation", { name: "Разделы" }).getByRole("button", { name: "Распределение" }).click();
  await s.page.getByRole("tab", { name: "Текущая выплата" }).waitFor();
  return s;
}

const rowText = (page, card, name) => page.locator(`[data-card=${card}] [data-line="${name}"]`).innerText();

test("the current and next payout; a missing balance opens the balance dialog", async () => {
  const s = await openDistribution(base);
  const { page } = s;
  const current = page.locator("[data-card=current-payout]");
  await current.getByText("Выплата 10 марта · ООО Ромашка — осталось перевести").waitFor();
  assert.ok((await rowText(page, "current-payout", "Black")).includes("переводить не нужно"));
  const savings = await rowText(page, "current-payout", "Накопительный");
  assert.ok(savings.includes("Снять из накоплений: Накопительный → Текущий"), savings);
  assert.ok(savings.includes(`5${NBSP}000${NBSP}₽\t5${NBSP}000${NBSP}₽`), savings);
  assert.ok((await rowText(page, "current-payout", "Ипотека")).includes(`осталось 6${NBSP}562${NBSP}₽`));
  assert.ok(await current.getByText(`Сделано 2 из 3; осталось перевести 6${NBSP}562${NBSP}₽.`).isVisible());
  const next = page.locator("[data-card=next-payout]");
  assert.ok(await next.getByText("Следующая · Выплата 10 апреля · ООО Ромашка").isVisible());
  assert.ok(await next.getByText("У части конвертов нет остатка — сумму из выплаты не посчитать: введите остаток в строке «нет остатка».").isVisible());
  assert.ok((await rowText(page, "next-payout", "Накопительный")).includes("всё остальное"));
  await s.shot("distribution");
  await next.getByRole("button", { name: "нет остатка · ввести" }).click();
  const dialog = page.getByRole("dialog", { name: "Остаток · Black" });
  await dialog.waitFor();
  assert.equal(await dialog.getByLabel("На конец дня").inputValue(), "2026-04-09");
  await s.shot("distribution-balance");
  await dialog.getByRole("button", { name: "Отмена" }).click();
  await page.getByRole("tab", { name: "Прошлые выплаты" }).click();
  const past = page.locator("[data-card=past-payout]");
  await past.getByText("Выплата 10 марта · ООО Ромашка").waitFor();
  assert.equal(await past.locator('[data-line="Black"] td').nth(3).evaluate((e) => e.className.includes("text-warning")), true);
  assert.equal(await past.locator('[data-line="Накопительный"] td').nth(3).evaluate((e) => e.className.includes("text-warning")), false);
  await page.getByRole("button", { name: /10 февраля/ }).click();
  await page.getByText("Параметров на этот день не было — показан только факт: куда ушли деньги.").waitFor();
  await s.shot("distribution-history");
  await s.check();
});

test("parameters: the dialogs' payloads", async () => {
  const s = await openDistribution([
    ...base,
    call("budget_edit", { edit: { kind: "account", account: "t-bank-black", role: "none", mode: null, amount: null, payouts: "all" } }, null),
    call("budget_edit", { edit: { kind: "item", name: "Валюта", amount: "10000", payout: "31", account: "alfa-main" } }, null),
  ]);
  const { page } = s;
  await page.getByRole("tab", { name: "Параметры" }).click();
  const accounts = page.locator("[data-card=accounts]");
  await accounts.waitFor();
  const order = await accounts.locator("[data-account]").evaluateAll((rows) => rows.map((r) => r.dataset.account));
  assert.deepEqual(order, ["alfa-main", "t-bank-save", "t-bank-black", "alfa-usd"]);
  assert.equal(await accounts.getByRole("button", { name: "Изменить Валютный" }).count(), 0);
  assert.ok(await page.getByText("ООО Ромашка · 5 и 20 · изменить").isVisible());
  await s.shot("distribution-params");

  await accounts.getByRole("button", { name: "Изменить Black" }).click();
  const params = page.getByRole("dialog", { name: "Распределение · Black" });
  assert.equal(await params.getByLabel("Лимит, ₽").inputValue(), "30000");
  await s.shot("dialog-account-params");
  await params.getByRole("combobox", { name: "Роль" }).selectOption("none");
  assert.equal(await params.getByLabel("Лимит, ₽").count(), 0);
  await params.getByRole("button", { name: "Сохранить" }).click();
  await params.waitFor({ state: "detached" });

  await page.locator("[data-card=items]").getByRole("button", { name: "Статья", exact: true }).click();
  const item = page.getByRole("dialog", { name: "Новая статья" });
  await item.getByLabel("Название").fill("Валюта");
  await item.getByLabel("Сумма, ₽").fill("10000");
  await item.getByRole("combobox", { name: "Когда" }).selectOption("day");
  const day = item.getByRole("textbox", { name: "Число месяца" });
  assert.equal(await day.inputValue(), "5");
  await day.fill("");
  await day.pressSequentially("3a1");
  assert.equal(await day.inputValue(), "31");
  await item.getByLabel("Куда уходят деньги").selectOption("alfa-main");
  await s.shot("dialog-budget-item");
  await item.getByRole("button", { name: "Сохранить" }).click();
  await item.waitFor({ state: "detached" });
  const sent = (await s.calls()).filter((c) => c.startsWith("budget_edit"));
  assert.equal(sent.length, 2, sent.join("\n"));
  await s.check();
});
