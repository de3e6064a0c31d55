// Analytics: twelve months, a year and the whole time; the side switch; a month bar opening the
// overview of that month; a category cell opening the feed.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { about, call, directory, MONTH, ops, opsPage, overview, TODAY } from "./fixtures/data.mjs";
import { NBSP, startHarness } from "./harness.mjs";

// Months from `first` ("YYYY-MM") to the month of `end`, the last cut at `end` when it is not a month's end.
function months(first, end) {
  const list = [];
  let [y, m] = first.split("-").map(Number);
  for (;;) {
    const mm = String(m).padStart(2, "0");
    const last = new Date(y, m, 0).getDate();
    const monthEnd = `${y}-${mm}-${last}`;
    const cut = monthEnd > end ? end : monthEnd;
    const big = `${y}-${mm}` === "2025-06";
    list.push({
      month: `${y}-${mm}`, start: `${y}-${mm}-01`, end: cut, partial: cut !== monthEnd,
      income_rub: "200000.00", spending_rub: "150000.00", outside_rub: `${y}-${mm}` === "2025-09" ? "-300000.00" : "0.00",
      unmatched_in_rub: big ? "60000.00" : "0.00", unmatched_out_rub: big ? "40000.00" : "0.00",
    });
    if (cut === end) return list;
    m += 1;
    if (m > 12) [y, m] = [y + 1, 1];
  }
}

function series(name, perMonth, n, extra = {}) {
  const total = (perMonth * n).toFixed(2);
  return {
    name, code: null, by_party: false, months: Array.from({ length: n }, () => perMonth.toFixed(2)), total,
    average: perMonth.toFixed(2),
    top: [{ name: "Пятёрочка", rub: (perMonth * n * 0.6).toFixed(2), count: 40 }, { name: "Перекрёсток", rub: (perMonth * n * 0.4).toFixed(2), count: 21 }],
    rest: null, ...extra,
  };
}

function analytics(start, end, first) {
  const list = months(first, end);
  const n = list.length;
  return {
    start, end, months: list,
    spending: [series("Продукты", 45000, n), series("Кафе", 12000, n), series("Пусто", 0, n)],
    income: [series("Зарплата", 200000, n, { code: "salary", top: [{ name: "ООО Ромашка", rub: (200000 * n).toFixed(2), count: n }] })],
    capital: list.map((m, i) => ({
      day: m.start, rub: (500000 + i * 20000).toFixed(2), missing: i < 2 ? ["Валютный"] : [], unknown: false,
      by_currency: [{ currency: "RUB", amount: (389000 + i * 20000).toFixed(2), rub: (389000 + i * 20000).toFixed(2) }, { currency: "USD", amount: "1200.00", rub: "111000.00" }],
    })),
    missing_rates: ["KZT"],
  };
}

const base = [
  call("about", {}, about),
  call("overview", MONTH, overview(MONTH)),
  call("operations", { query: { ...MONTH, limit: 8 } }, opsPage(42, ops(8))),
  call("analytics", { start: "2025-04-01", end: TODAY }, analytics("2025-04-01", TODAY, "2025-04")),
  call("analytics", { start: "2025-01-01", end: "2025-12-31" }, analytics("2025-01-01", "2025-12-31", "2025-01")),
  call("analytics", { start: "2000-01-01", end: TODAY }, analytics("2025-01-03", TODAY, "2025-01")),
];

let h;
before(async () => {
  h = await startHarness();
});
after(async () => h.stop());

async function openAnalytics(recording) {
  const s = await h.open(recording);
  await s.page.getByText("Требует внимания · 3").waitFor();
  await s.page.getByRole("navigation", { name: "Разделы" }).getByRole("button", { name: "Аналитика" }).click();
  await s.page.locator("[data-card=months]").waitFor();
  return s;
}

test("twelve months, a year and the whole time; the side switch", async () => {
  const s = await openAnalytics(base);
  const { page } = s;
  const range = page.getByRole("radiogroup", { name: "Период" });
  assert.deepEqual(await range.getByRole("radio").allInnerTexts(), ["12 месяцев", "2026", "2025", "Всё время"]);
  const months = page.locator("[data-card=months]");
  await months.getByText("среднее за 11 полн. мес.").waitFor();
  assert.ok(await months.getByText(`200${NBSP}000${NBSP}₽`).first().isVisible());
  assert.ok(await months.getByText(`50${NBSP}000${NBSP}₽`, { exact: true }).isVisible());
  assert.ok(await months.getByText(`25${NBSP}%`).isVisible());
  assert.ok(await page.getByText("Нет курса ЦБ: KZT — эти операции в рубли не вошли.").isVisible());
  const capital = page.locator("[data-card=capital-line]");
  assert.ok(await capital.getByText(`≈ 720${NBSP}000${NBSP}₽ · +220${NBSP}000${NBSP}₽ за период`).isVisible());
  assert.ok(await capital.getByText("До 1 июня 2025 остатки известны не у всех счетов").isVisible());
  assert.ok(await capital.getByText("Полосой — месяцы, где капитал неполон").isVisible());
  const categories = page.locator("[data-card=categories]");
  assert.equal(await categories.getByRole("button", { name: "Пусто" }).count(), 0);
  const detail = page.locator("[data-card=category-detail]");
  assert.ok(await detail.getByRole("heading", { name: "Продукты" }).isVisible());
  assert.ok(await detail.getByText(`Итого 540${NBSP}000${NBSP}₽ · в среднем 45${NBSP}000${NBSP}₽ за полный месяц (полных — 11)`).isVisible());
  await s.shot("analytics");
  await categories.getByRole("button", { name: "Кафе" }).click();
  await detail.getByRole("heading", { name: "Кафе" }).waitFor();
  await categories.getByRole("radio", { name: "Поступления" }).click();
  await detail.getByRole("heading", { name: "Зарплата" }).waitFor();
  assert.ok(await detail.getByText("ООО Ромашка").isVisible());

  await range.getByRole("radio", { name: "2025" }).click();
  await months.getByText("среднее за 12 полн. мес.").waitFor();
  assert.equal(await months.getByRole("button", { name: "янв 25" }).count(), 1);
  await range.getByRole("radio", { name: "Всё время" }).click();
  await months.getByText("среднее за 14 полн. мес.").waitFor();
  await s.shot("analytics-all");
  // Its own sidebar item again keeps the page as it is; only leaving it starts it afresh.
  await page.getByRole("navigation", { name: "Разделы" }).getByRole("button", { name: "Аналитика" }).click();
  assert.equal(await range.getByRole("radio", { name: "Всё время" }).getAttribute("aria-checked"), "true");
  assert.ok(await months.getByText("среднее за 14 полн. мес.").isVisible());
  await s.check();
});

test("the March bar opens the overview of March; a cell opens the feed of its month", async () => {
  const march = { start: "2025-03-01", end: "2025-03-31" };
  const feb = { start: "2026-02-01", end: "2026-02-28" };
  const s = await openAnalytics([
    ...base,
    call("overview", march, overview(march)),
    call("operations", { query: { ...march, limit: 8 } }, opsPage(0, [])),
    call("overview", feb, overview(feb)),
    call("directory", {}, directory),
    call("operations", { query: { ...feb, group: "трата", category: "Продукты", limit: 300 } }, opsPage(1, ops(1, "2026-02-10"))),
  ]);
  const { page } = s;
  await page.getByRole("radiogroup", { name: "Период" }).getByRole("radio", { name: "2025" }).click();
  const months = page.locator("[data-card=months]");
  await months.getByText("среднее за 12 полн. мес.").waitFor();
  await months.getByRole("button", { name: "мар", exact: true }).click();
  await page.getByRole("heading", { name: "Обзор" }).waitFor();
  await page.waitForFunction(() => window.__vrkCalls.includes('overview {"end":"2025-03-31","start":"2025-03-01"}'));

  await page.getByRole("navigation", { name: "Разделы" }).getByRole("button", { name: "Аналитика" }).click();
  const row = page.locator("[data-card=categories]");
  await row.getByText("фев").first().waitFor();
  await page.getByRole("button", { name: "45 тыс" }).nth(10).click();
  await page.getByRole("heading", { name: "Лента" }).waitFor();
  await page.waitForFunction(() => window.__vrkCalls.some((c) => c.startsWith("operations") && c.includes('"category":"Продукты"')));
  await s.check();
});
