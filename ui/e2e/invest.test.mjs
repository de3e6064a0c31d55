// Investments: unconnected (19 characters keep Подключить off, 20 turn it on; the token leaves
// the field when sent), and connected with the tabs and a bond's panel.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { about, call, MONTH, ops, opsPage, overview } from "./fixtures/data.mjs";
import { NBSP, startHarness } from "./harness.mjs";

const PLACE = "связке ключей входа";
const TOKEN = "t.abcdefghij-KLMNOP_1";

const empty = {
  connected: false, token_place: PLACE, accounts: [], as_of: null, positions: [], history: [],
  analytics: { summary: null, hold: null, months: [], years: [], results: [], iis: [], structure: [], warnings: [], risk: [] },
};

const bond = {
  uid: "bond-1", account: "2000111", name: "Сегежа 3Р2", ticker: "RU000A105K85", kind: "bond", quantity: 10, value: "9150.40",
  currency: "RUB", maturity: "2027-09-15", price: "890.50", nkd: "24.54", average: "950.00", expected_yield: "-600.00",
  bond: {
    ytm: 28.456, ytc: null, coupon_rate: 13.5, current_yield: 15.16, floating: false, duration: 1.42, coupons_year: "1350.00",
    potential: "2450.00", potential_net: "2131.50", call_date: null, amortization: true, rating: "BB-", risk: "высокий",
    next_coupon: "2026-04-10", next_coupon_amount: "336.60",
  },
  hold: { sell_now: "-250.00", total: "2200.00", xirr: 21.3 },
};

const share = {
  uid: "share-1", account: "2000111", name: "Сбербанк", ticker: "SBER", kind: "share", quantity: 20, value: "6300.00",
  currency: "RUB", maturity: null, price: "315.00", nkd: null, average: "280.00", expected_yield: "700.00", bond: null, hold: null,
};

const result = (label) => ({
  label, since: "2024-02-01", day: "2026-03-19", invested: "100000.00", withdrawn: "0.00", value: "112500.00", coupons: "8400.00",
  dividends: "0.00", taxes: "-1092.00", fees: "-150.00", price: "5342.00", total: "12500.00", total_pct: 12.5, xirr: 10.84,
});

const connected = {
  connected: true, token_place: PLACE, as_of: "2026-03-19",
  accounts: [
    { name: "Брокерский", kind: "брокерский счёт", value: "112500.00", currency: "RUB", day: "2026-03-19", operations: 214, no_history: null },
  ],
  positions: [bond, share],
  history: [
    { day: "2026-03-17", value: "111000.00", invested: "100000.00", securities: "95000.00", cash: "16000.00" },
    { day: "2026-03-18", value: "112000.00", invested: "100000.00", securities: "96000.00", cash: "16000.00" },
    { day: "2026-03-19", value: "112400.00", invested: "100000.00", securities: "96400.00", cash: "16000.00" },
  ],
  analytics: {
    summary: {
      bonds_value: "9150.40", ytm: 28.456, inflation: 8.12, estimated: false, coupons_year: "1350.00", coupons_year_net: "1174.50",
      potential: "2450.00", potential_net: "2131.50", horizon: "2027-09-15", key_rate: 16, macro_month: "2026-03",
    },
    hold: { paid: "9500.00", received: "0.00", to_come: "11700.00", sell_now: "-250.00", total: "2200.00", xirr: 21.3 },
    months: [{ month: "2026-04", coupons: "336.60", principal: "0.00" }, { month: "2026-07", coupons: "336.60", principal: "0.00" }],
    years: [{ month: "2026", coupons: "1009.80", principal: "0.00" }, { month: "2027", coupons: "673.20", principal: "10000.00" }],
    results: [result("Брокерский")],
    iis: [],
    structure: [{ title: "Класс", bonds: false, items: [{ label: "облигации", value: "9150.40", share: 59.2 }, { label: "акции", value: "6300.00", share: 40.8 }] }],
    warnings: ["Сегежа — 59 % портфеля у одного эмитента"],
    risk: [{ issuer: "Сегежа", state: false, share: 100, rating: "BB-", risk: "высокий", at_risk: "9500.00", to_come: "11700.00" }],
  },
};

const detail = {
  hold: { paid: "9500.00", received: "0.00", sell_now: "-250.00", total: "2200.00", xirr: 21.3, at_risk: "9500.00" },
  path: [{ day: "2026-03-19", value: "8905.00" }, { day: "2026-12-31", value: "9500.00" }, { day: "2027-09-15", value: "10000.00" }],
  cost_clean: "9500.00", nominal: "1000.00", coupons_per_year: 4, coupons_received: "0.00",
  flows: [{ date: "2026-04-10", kind: "купон", amount: "336.60", estimated: false }],
  trades: [{ day: "2025-10-02", kind: "BUY", quantity: 10, price: "950.00", payment: "-9500.00" }],
};

const base = [
  call("about", {}, about),
  call("overview", MONTH, overview(MONTH)),
  call("operations", { query: { ...MONTH, limit: 8 } }, opsPage(42, ops(8))),
];

let h;
before(async () => {
  h = await startHarness();
});
after(async () => h.stop());

async function openInvest(recording) {
  const s = await h.open(recording);
  await s.page.getByText("Требует внимания · 3").waitFor();
  await s.page.getByRole("navigation", { name: "Разделы" }).getByRole("button", { name: "Инвестиции" }).click();
  await s.page.getByRole("heading", { name: "Инвестиции", exact: true }).waitFor();
  return s;
}

test("unconnected: twenty characters enable Подключить, the token is sent once and leaves the field", async () => {
  const s = await openInvest([
    ...base,
    { command: "invest", args: {}, answer: empty },
    call("invest_token", { token: TOKEN }, null),
    call("invest_sync", {}, "1 счёт, 214 операций, 2 позиции"),
    { command: "invest", args: {}, answer: connected },
  ]);
  const { page } = s;
  const card = page.locator("[data-card=broker]");
  await card.getByText("Подключить Т-Инвестиции").waitFor();
  const field = card.getByLabel("Токен T-Invest");
  assert.equal(await field.getAttribute("type"), "password");
  const submit = card.getByRole("button", { name: "Подключить" });
  await field.fill(`  ${TOKEN.slice(0, 19)}  `);
  assert.ok(await submit.isDisabled());
  await field.fill(TOKEN);
  assert.ok(await submit.isEnabled());
  await s.shot("invest-connect");
  await submit.click();
  await page.getByText("Загружено: 1 счёт, 214 операций, 2 позиции").waitFor();
  await page.locator("[data-card=bonds-summary]").waitFor();
  const storage = await page.evaluate(() => JSON.stringify({ ...sessionStorage }) + JSON.stringify({ ...localStorage }));
  assert.ok(!storage.includes(TOKEN), storage);
  assert.ok(!(await page.content()).includes(TOKEN));
  await s.check();
});

test("connected: the summary, the tabs and a bond's panel", async () => {
  const s = await openInvest([...base, call("invest", {}, connected), call("invest_bond", { uid: "bond-1" }, detail)]);
  const { page } = s;
  await page.getByText("Т-Инвестиции: портфель на 19.03.2026").waitFor();
  const summary = page.locator("[data-card=invest-accounts]");
  assert.ok(await summary.getByText("брокерский счёт", { exact: true }).isVisible());
  assert.ok(await summary.getByText("Итог с 01.02.2024").isVisible());
  assert.ok(await summary.getByText("12,5 % · 10,8 % годовых · на 19.03.2026").isVisible());
  const bonds = page.locator("[data-card=bonds-summary]");
  assert.ok(await bonds.getByText("28,5 %").isVisible());
  assert.ok(await bonds.getByText("реальная 18,8 % · инфляция 8,12 %").isVisible());
  assert.ok(await bonds.getByText("Ключевая ставка ЦБ 16,00 % (март 2026)").isVisible());
  await s.shot("invest");
  await page.getByRole("tab", { name: "Результат" }).click();
  await page.locator("[data-card=result]").waitFor();
  await page.getByRole("tab", { name: "Риски" }).click();
  assert.ok(await page.getByText("Самый крупный негосударственный риск — Сегежа: при дефолте сегодня не вернётся до 9" + NBSP + "500" + NBSP + "₽.").isVisible());
  await page.getByRole("tab", { name: "Позиции" }).click();
  const row = page.locator('[data-row-id="bond-1"]');
  assert.ok(await row.getByText("риск высокий").isVisible());
  await row.click();
  const panel = page.locator("aside");
  await panel.getByText("Продать сейчас или держать").first().waitFor();
  assert.ok(await panel.getByText("28,46 %", { exact: true }).isVisible());
  assert.ok(await panel.getByText("1,42 г.").isVisible());
  assert.ok(await panel.getByText("Цена покупки (9" + NBSP + "500" + NBSP + "₽) — примерно к 31.12.2026").isVisible());
  assert.ok(await panel.getByText("25.10.2025 · покупка").count() === 0);
  assert.ok(await panel.getByText("02.10.2025 · покупка · 10 шт. по 950,00" + NBSP + "₽").isVisible());
  await s.shot("invest-bond");
  await panel.getByRole("button", { name: "Закрыть" }).click();
  await page.locator("aside").waitFor({ state: "detached" });
  assert.equal(await page.evaluate(() => document.activeElement?.getAttribute("data-row-id")), "bond-1");
  await page.locator('[data-row-id="share-1"]').click();
  await panel.getByText("Цена").waitFor();
  assert.equal(await panel.getByText("К погашению").count(), 0);
  const bondCalls = (await s.calls()).filter((c) => c.startsWith("invest_bond"));
  assert.equal(bondCalls.length, 1);
  assert.equal(await page.evaluate(() => sessionStorage.getItem("vornelok.invest.tab")), "positions");
  await s.check();
});

test("an account the synchronisation left without value history says why", async () => {
  const second = {
    name: "ИИС", kind: "ИИС", value: "5000.00", currency: "RUB", day: "2026-03-19", operations: 7, no_history: "число слишком велико",
  };
  const s = await openInvest([...base, call("invest", {}, { ...connected, accounts: [...connected.accounts, second] })]);
  const summary = s.page.locator("[data-card=invest-accounts]");
  await summary.getByText("истории стоимости нет — число слишком велико").waitFor();
  assert.equal(await summary.locator("[data-note=no-history]").count(), 1);
  await s.check();
});

test("a stored tab that is not shown falls back without being rewritten", async () => {
  const s = await h.open([...base, call("invest", {}, connected)]);
  await s.page.evaluate(() => sessionStorage.setItem("vornelok.invest.tab", "iis"));
  await s.page.getByText("Требует внимания · 3").waitFor();
  await s.page.getByRole("navigation", { name: "Разделы" }).getByRole("button", { name: "Инвестиции" }).click();
  await s.page.locator("[data-card=bonds-summary]").waitFor();
  assert.equal(await s.page.getByRole("tab", { name: "Облигации" }).getAttribute("aria-selected"), "true");
  assert.equal(await s.page.evaluate(() => sessionStorage.getItem("vornelok.invest.tab")), "iis");
  await s.check();
});
