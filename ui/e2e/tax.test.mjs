// The tax page: the years 2025 and 2026 in 2026, a year's cards, and another year on demand.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { about, call, MONTH, ops, opsPage, overview, tax } from "./fixtures/data.mjs";
import { NBSP, startHarness } from "./harness.mjs";

let h;
before(async () => {
  h = await startHarness();
});
after(async () => h.stop());

test("2025 and 2026 in 2026", async () => {
  const s = await h.open([
    call("about", {}, about),
    call("overview", MONTH, overview(MONTH)),
    call("operations", { query: { ...MONTH, limit: 8 } }, opsPage(42, ops(8))),
    call("tax_year", { year: 2026 }, tax(2026)),
    call("tax_year", { year: 2025 }, tax(2025, { forecast: null, total: "120000.00" })),
  ]);
  const { page } = s;
  await page.getByRole("navigation", { name: "Разделы" }).getByRole("button", { name: "Налоги" }).click();
  await page.getByText("По данным на 20.03.2026 · НДФЛ с зарплаты — расчёт по выпискам").waitFor();
  const years = await page.getByRole("radiogroup", { name: "Год" }).getByRole("radio").allInnerTexts();
  assert.deepEqual(years, ["2025", "2026"]);
  const summary = await page.locator("[data-card=tax-summary]").innerText();
  assert.ok(summary.includes("Ставка зарплаты на 20 марта"), summary);
  assert.ok(summary.includes(`ставка 15 % — с ноября, выплата станет меньше на ≈${NBSP}4${NBSP}598${NBSP}₽ в месяц.`), summary);
  assert.ok(await page.getByText("Налог с процентов", { exact: true }).isVisible());
  assert.ok(await page.getByText("25 %", { exact: true }).isVisible());
  await s.shot("tax");
  await page.getByRole("radio", { name: "2025" }).click();
  await page.getByText("НДФЛ за 2025").waitFor();
  assert.ok(await page.getByText("Ставка зарплаты на конец 2025").isVisible());
  await s.check();
});
