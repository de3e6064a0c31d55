// The overview and the feed over answers the core gave for a ledger of the statement fixtures
// (five accounts, one in tenge without a balance), and the hand-written answers of the other
// scenarios held to the shapes of those real replies.
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { BOOK_MONTH, BOOK_TODAY, recordBook } from "./fixtures/book.mjs";
import { about, directory, MONTH, ops, opsPage, overview, payPeriods, tax } from "./fixtures/data.mjs";
import { NBSP, OUT, startHarness } from "./harness.mjs";

const TAXI = { query: { ...BOOK_MONTH, text: "такси", limit: 300 } };
const PAY = { start: "2024-03-10", end: BOOK_TODAY };
const CALLS = [
  // The transfers from Иван Иванович on the 10th become salary, so the book has pay periods.
  { command: "registry_edit", args: { edit: { op: "add_category_rule", category: 1, pattern: "Иван Иванович И" } } },
  { command: "about", args: {} },
  { command: "overview", args: BOOK_MONTH },
  { command: "operations", args: { query: { ...BOOK_MONTH, limit: 8 } } },
  { command: "directory", args: {} },
  { command: "operations", args: { query: { ...BOOK_MONTH, limit: 300 } } },
  { command: "operations", args: TAXI },
  { command: "pay_periods", args: {} },
  { command: "overview", args: PAY },
  { command: "operations", args: { query: { ...PAY, limit: 8 } } },
  { command: "tax_year", args: { year: 2024 } },
];

let h;
let recording;
const answer = (command, at = 0) => recording.filter((r) => r.command === command)[at].answer;

before(async () => {
  recording = recordBook(CALLS);
  h = await startHarness();
  writeFileSync(join(OUT, "..", "recorded-book.json"), JSON.stringify(recording, null, 2) + "\n");
});
after(async () => h?.stop());

const open = () => h.open(recording, { today: `${BOOK_TODAY}T12:00:00+03:00` });

// Where a hand-written value departs from the real one's shape: other keys or key order, another
// type. Null stands for any type (optional fields), and an array's items are held to the real
// array's first item.
function departures(hand, real, path = "") {
  if (hand === null || real === null) return [];
  if (Array.isArray(real)) {
    if (!Array.isArray(hand)) return [`${path}: not a list`];
    return real.length ? hand.flatMap((item, i) => departures(item, real[0], `${path}[${i}]`)) : [];
  }
  if (typeof real !== "object") return typeof hand === typeof real ? [] : [`${path}: ${typeof hand}, not ${typeof real}`];
  if (typeof hand !== "object" || Array.isArray(hand)) return [`${path}: not an object`];
  // Maps keyed by data (currency → rate) have no fixed keys.
  if (path.endsWith(".rates")) return [];
  const keys = Object.keys(real);
  const found = keys.join(",") === Object.keys(hand).join(",") ? [] : [`${path}: keys ${Object.keys(hand)}, not ${keys}`];
  return [...found, ...keys.filter((k) => k in hand).flatMap((k) => departures(hand[k], real[k], `${path}.${k}`))];
}

test("every call of the book is answered, and the hand-written answers have the real shapes", () => {
  assert.deepEqual(recording.filter((r) => !("answer" in r)), []);
  assert.equal(answer("directory").categories.find((c) => c.id === 1).code, "salary");
  const pairs = [
    ["about", about, answer("about")],
    ["overview", overview(MONTH), answer("overview")],
    ["operations", opsPage(8, ops(8)), answer("operations")],
    ["directory", directory, answer("directory")],
    ["pay_periods", payPeriods, answer("pay_periods")],
    ["tax_year", tax(2024), answer("tax_year")],
  ];
  for (const [name, hand, real] of pairs) assert.deepEqual(departures(hand, real, name), []);
  assert.ok(answer("operations", 1).items.some((o) => o.time && o.card && o.op_currency), "the book lacks a full row");
});

test("the overview of the book's month", async () => {
  const s = await open();
  const { page } = s;
  const capital = page.locator("[data-card=capital]");
  await capital.waitFor();
  // The sidebar: a balance in whole roubles, the tenge account without one.
  const all = await page.locator("body").innerText();
  assert.ok(all.includes(`Альфа текущий\n13${NBSP}092${NBSP}₽`), all);
  assert.ok(all.includes("Тенге\n—"), all);
  const capitalText = await capital.innerText();
  assert.ok(capitalText.includes(`≈${NBSP}47${NBSP}914${NBSP}₽`), capitalText);
  assert.ok(capitalText.includes("не учтён 1 счёт без остатка — введите его остаток"), capitalText);
  const warnings = page.locator("[data-card=warnings]");
  assert.ok(await warnings.getByText("Требует внимания · 2").isVisible());
  assert.ok(await warnings.getByText("Нет остатка в выписках — введите текущий").isVisible());
  const period = await page.locator("[data-card=period]").innerText();
  assert.ok(period.includes(`зарплата 60${NBSP}000${NBSP}₽ · прочие 350${NBSP}₽`), period);
  assert.ok(period.includes(`+32${NBSP}418${NBSP}₽`), period);
  const spending = await page.locator("[data-card=трата]").innerText();
  assert.ok(spending.includes("Возврат — уменьшает итог"), spending);
  assert.ok(spending.includes(`−50${NBSP}₽`), spending);
  await s.shot("book-overview");
  // The pay period the core found from the salary of the 10th, running to today.
  await page.getByRole("radio", { name: "С зарплаты" }).click();
  await page.getByText("10–31 марта · с зарплаты 10 марта").waitFor();
  await page.waitForFunction(() => window.__vrkCalls.includes('overview {"end":"2024-03-31","start":"2024-03-10"}'));
  await s.check();
});

test("the feed of the book: day totals in kopecks, a foreign amount, the panel and a search", async () => {
  const s = await open();
  const { page } = s;
  await page.locator("[data-card=capital]").waitFor();
  await page.getByRole("navigation", { name: "Разделы" }).getByRole("button", { name: "Лента" }).click();
  await page.getByText("25 операций").waitFor();
  const rows = page.locator("main [data-row-id]");
  assert.equal(await rows.count(), 25);
  const main = await page.locator("main").innerText();
  // Four interest payments of 87,43 make 349,72: the day shows it whole.
  assert.ok(main.includes(`Сегодня\n+350${NBSP}₽`), main);
  assert.ok(main.includes(`Вторник, 5 марта\n−2${NBSP}311${NBSP}₽`), main);
  assert.ok(main.includes(`25,00${NBSP}$`), main);
  await s.shot("book-feed");

  const amazon = answer("operations", 1).items.find((o) => o.title === "AMAZON");
  const row = page.locator(`main [data-row-id="${amazon.id}"]`);
  await row.click();
  const panel = page.locator("aside");
  await panel.getByText("Текст выписки").waitFor();
  const text = await panel.innerText();
  assert.ok(text.includes("…1234"), text);
  assert.ok(text.includes(amazon.description), text);
  assert.ok(text.includes("09:05"), text);
  await panel.getByRole("button", { name: "Black" }).first().focus();
  await page.keyboard.press("Escape");
  await panel.waitFor({ state: "detached" });
  await page.waitForFunction((id) => document.activeElement?.getAttribute("data-row-id") === String(id), amazon.id);

  const taxi = answer("operations", 2);
  await page.getByRole("textbox", { name: "Поиск операций" }).fill("такси");
  assert.equal(taxi.total, 5);
  await page.getByText(/^5 операций/).waitFor();
  assert.equal(await rows.count(), 5);
  await s.check();
});
