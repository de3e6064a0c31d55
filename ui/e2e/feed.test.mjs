// The feed: pages of 300, filters that start over, one search request per pause, the empty
// result with its wider period, and the operation panel returning the focus to its row.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { about, call, directory, MONTH, op, ops, opsPage, overview } from "./fixtures/data.mjs";
import { NBSP, startHarness } from "./harness.mjs";

const many = ops(750);
const SEARCH_PAUSE = 250;
const base = [
  call("about", {}, about),
  call("overview", MONTH, overview(MONTH)),
  call("operations", { query: { ...MONTH, limit: 8 } }, opsPage(42, ops(8))),
  call("directory", {}, directory),
  call("operations", { query: { ...MONTH, limit: 300 } }, opsPage(750, many.slice(0, 300))),
];

let h;
before(async () => {
  h = await startHarness();
});
after(async () => h.stop());

async function openFeed(recording) {
  const s = await h.open(recording);
  await s.page.getByText("Требует внимания · 3").waitFor();
  await s.page.getByRole("navigation", { name: "Разделы" }).getByRole("button", { name: "Лента" }).click();
  await s.page.getByRole("heading", { name: "Лента" }).waitFor();
  return s;
}

test("750 matches: 300, then 600, and a group change brings back 300", async () => {
  const spending = many.filter((o) => o.group === "трата").slice(0, 300);
  const s = await openFeed([
    ...base,
    call("operations", { query: { ...MONTH, limit: 600 } }, opsPage(750, many.slice(0, 600))),
    call("operations", { query: { ...MONTH, group: "трата", limit: 300 } }, opsPage(320, spending)),
  ]);
  const { page } = s;
  const more = page.getByRole("button", { name: "Показать ещё · осталось 450" });
  await more.waitFor();
  assert.equal(await page.locator("main [data-row-id]").count(), 300);
  assert.ok(await page.getByText("750 операций").isVisible());
  await s.shot("feed");
  await more.click();
  await page.getByRole("button", { name: "Показать ещё · осталось 150" }).waitFor();
  assert.equal(await page.locator("main [data-row-id]").count(), 600);
  await page.getByRole("radio", { name: "Траты" }).click();
  await page.getByRole("button", { name: "Показать ещё · осталось 20" }).waitFor();
  assert.equal(await page.locator("main [data-row-id]").count(), 300);
  const subtitle = await page.getByText(/^320 операций/).innerText();
  assert.equal(subtitle, `320 операций · ≈ траты −59${NBSP}210${NBSP}₽ · поступления +250${NBSP}000${NBSP}₽`);
  // The feed starts afresh on every visit, also from its own sidebar item.
  await page.getByRole("navigation", { name: "Разделы" }).getByRole("button", { name: "Лента" }).click();
  await page.getByRole("button", { name: "Показать ещё · осталось 450" }).waitFor();
  assert.equal(await page.getByRole("radio", { name: "Все" }).getAttribute("aria-checked"), "true");
  await s.check();
});

test("a search sends one request after the pause; nothing found offers the whole time", async () => {
  const WIDE = { start: "2025-01-01", end: "2026-03-20" };
  const s = await openFeed([
    ...base,
    call("operations", { query: { ...MONTH, text: "кофейня", limit: 300 } }, opsPage(0, [], { spending: 0, income: 0, neutral: 0 })),
    call("overview", WIDE, overview(WIDE)),
    call("operations", { query: { ...WIDE, limit: 8 } }, opsPage(8, ops(8))),
    call("operations", { query: { ...WIDE, text: "кофейня", limit: 300 } }, opsPage(1, [op(1, "2025-06-01")])),
    call("operations", { query: { ...WIDE, limit: 300 } }, opsPage(750, many.slice(0, 300))),
  ]);
  const { page } = s;
  await page.getByRole("button", { name: /Показать ещё/ }).waitFor();
  // The page's clock stands while the word is typed, so no pause can pass between two keys;
  // the search goes out only once the test lets the pause run.
  await s.pauseClock();
  await page.getByRole("textbox", { name: "Поиск операций" }).pressSequentially("кофейня");
  assert.deepEqual((await s.calls()).filter((c) => c.includes("коф")), []);
  await page.clock.runFor(SEARCH_PAUSE);
  await page.clock.resume();
  await page.getByText("Ничего не найдено").waitFor();
  await page.getByText("За выбранный период таких операций нет.").waitFor();
  const searches = (await s.calls()).filter((c) => c.includes("кофе"));
  assert.deepEqual(searches.length, 1, searches.join("\n"));
  assert.ok(await page.getByRole("button", { name: "Сбросить фильтры" }).isVisible());
  await s.shot("feed-nothing-found");
  await page.getByRole("button", { name: "Искать за всё время" }).click();
  await page.getByText("1 операция").waitFor();
  // Escape in the search field clears it.
  await page.getByRole("textbox", { name: "Поиск операций" }).press("Escape");
  assert.equal(await page.getByRole("textbox", { name: "Поиск операций" }).inputValue(), "");
  await page.getByText("750 операций").waitFor();
  await s.check();
});

test("the panel shows the operation and gives the focus back to its row", async () => {
  const s = await openFeed(base);
  const { page } = s;
  const row = page.locator(`main [data-row-id="${many[4].id}"]`);
  await row.click();
  const panel = page.locator("aside");
  await panel.getByText("Текст выписки").waitFor();
  const text = await panel.innerText();
  assert.ok(text.includes(`≈${NBSP}−11${NBSP}192${NBSP}₽ по курсу ЦБ на день операции`), text);
  assert.ok(text.includes("Валютный"));
  await s.shot("feed-panel");
  // Escape in a text field of the panel's page does not close it; inside the panel it does.
  await page.getByRole("textbox", { name: "Поиск операций" }).focus();
  await page.keyboard.press("Escape");
  assert.equal(await panel.count(), 1);
  await panel.getByRole("button", { name: "Валютный" }).first().focus();
  await page.keyboard.press("Escape");
  await panel.waitFor({ state: "detached" });
  await page.waitForFunction((id) => document.activeElement?.getAttribute("data-row-id") === String(id), many[4].id);
  await s.check();
});

test("a feed without accounts leads to the start", async () => {
  const empty = { ...overview(MONTH), accounts: [], warnings: [] };
  const s = await h.open([
    call("about", {}, about),
    call("overview", MONTH, empty),
    call("directory", {}, directory),
    call("operations", { query: { ...MONTH, limit: 300 } }, opsPage(0, [])),
    call("banks", {}, []),
  ]);
  await s.page.getByRole("navigation", { name: "Разделы" }).getByRole("button", { name: "Лента" }).click();
  await s.page.getByText("Операций пока нет").waitFor();
  assert.ok(await s.page.getByText("Здесь будут операции всех счетов — загрузите первые выписки.").isVisible());
  await s.page.getByRole("button", { name: "Начало работы" }).click();
  await s.page.getByRole("heading", { name: "Обзор" }).waitFor();
  await s.check();
});
