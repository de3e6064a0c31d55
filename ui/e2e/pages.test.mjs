// Every page of the sidebar opens from its item, marks it current, and is screenshotted.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { about, call, directory, MONTH, ops, opsPage, overview, tax, TODAY } from "./fixtures/data.mjs";
import { startHarness } from "./harness.mjs";

const PAGES = [
  ["Аналитика", "analytics"],
  ["Распределение", "distribution"],
  ["Инвестиции", "invest"],
  ["Налоги", "tax"],
  ["Полнота данных", "completeness"],
  ["Справочник", "directory"],
];

let h;
before(async () => {
  h = await startHarness();
});
after(async () => h.stop());

test("each page from the sidebar", async () => {
  const s = await h.open([
    call("about", {}, about),
    call("overview", MONTH, overview(MONTH)),
    call("operations", { query: { ...MONTH, limit: 8 } }, opsPage(42, ops(8))),
    call("directory", {}, directory),
    call("banks", {}, []),
    call("tax_year", { year: 2026 }, tax(2026)),
    call("analytics", { start: "2025-04-01", end: TODAY }, {
      start: "2025-04-01", end: TODAY, months: [], spending: [], income: [], capital: [], missing_rates: [],
    }),
    call("invest", {}, {
      connected: false, token_place: "связке ключей входа", accounts: [], as_of: null, positions: [], history: [],
      analytics: { summary: null, hold: null, months: [], years: [], results: [], iis: [], structure: [], warnings: [], risk: [] },
    }),
    call("distribution", {}, {
      today: TODAY, current: null, payouts: [], accounts: [], items: [], sources: [],
      next: {
        source: null, nominal: null, day: TODAY, salary: null, salary_estimated: false, income_account: null, income_before: null,
        before_day: TODAY, available: null, fact_to: null, has_params: false, lines: [],
      },
    }),
    call("completeness", {}, {
      start: "2025-01-03", end: TODAY, count: 0, in_rub: "0.00", out_rub: "0.00", missing_rates: [], groups: [],
      untracked: { count: 0, in_rub: "0.00", out_rub: "0.00", accounts: [] }, gaps: [],
    }),
    call("history", { account: "t-bank-save", from: "2025-01-01", to: TODAY }, []),
    call("operations", { query: { start: "2025-01-01", end: TODAY, account: "t-bank-save", limit: 300 } }, opsPage(0, [])),
    call("snapshots", { account: "t-bank-save" }, []),
  ]);
  const nav = s.page.getByRole("navigation", { name: "Разделы" });
  await s.page.getByText("Требует внимания · 3").waitFor();
  for (const [label, name] of PAGES) {
    const item = nav.getByRole("button", { name: label, exact: true });
    await item.click();
    await s.page.getByRole("heading", { name: label, exact: true }).waitFor();
    assert.equal(await item.getAttribute("aria-current"), "page");
    await s.shot(`page-${name}`);
  }
  await nav.getByRole("button", { name: /Накопительный/ }).click();
  await s.page.getByRole("heading", { name: "Накопительный" }).waitFor();
  await s.check();
});

test("the start-up banner names a database that could not be prepared", async () => {
  const s = await h.open([
    call("about", {}, { ...about, startup_error: "диск только для чтения" }),
    { command: "overview", args: MONTH, error: "Error: книга операций недоступна" },
  ]);
  await s.page.getByText("База не подготовлена: диск только для чтения").waitFor();
  await s.page.getByText("книга операций недоступна").waitFor();
  assert.equal(await s.page.getByText("Error:").count(), 0);
  await s.shot("startup-error");
  await s.check();
});
