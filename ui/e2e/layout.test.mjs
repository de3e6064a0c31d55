// Layout under real-sized data: a 3,000-character statement text, an account with 84 months of
// statements and an all-zero balance history. At the usual and at the smallest window no page is
// wider than the window, the page body never scrolls sideways, the coverage strip opens on its
// newest month, and no chart axis repeats a label.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { about, accounts, call, directory, op, ops, opsPage, overview, tax } from "./fixtures/data.mjs";
import { startHarness } from "./harness.mjs";

const TODAY = "2026-12-20";
const MONTH = { start: "2026-12-01", end: TODAY };
const FROM = "2020-01-01";
const ID = "t-bank-black";

// A statement text as banks write it: references, card numbers and purposes without a blank.
const LONG = "ПереводСБП/REF2026121900417736/карта*4276380012345678/назначение:оплата_по_договору_№"
  .repeat(40)
  .slice(0, 3000);

// An account name as long as a person may type one.
const NAME = `Текущий_${LONG.slice(0, 240)}`;

const iso = (d) => `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;

function monthly() {
  const list = [];
  for (let y = 2020; y <= 2026; y++) {
    for (let m = 1; m <= 12; m++) {
      const to = iso(new Date(y, m, 0));
      list.push({
        from: iso(new Date(y, m - 1, 1)), to: to > TODAY ? TODAY : to, created: null, file: null,
        name: `statement_${y}_${String(m).padStart(2, "0")}_${LONG.slice(0, 120)}.pdf`, imported: `${to > TODAY ? TODAY : to} 10:00:00`, opening: "0.00", closing: "0.00",
      });
    }
  }
  return list;
}

function zeroHistory() {
  const out = [];
  for (let d = new Date(2020, 0, 1); iso(d) <= TODAY; d.setDate(d.getDate() + 1)) out.push({ day: iso(d), balance: "0.00", unknown: false });
  return out;
}

const long = op(0, TODAY, { title: LONG, party: "", description: LONG });
const items = [long, ...ops(11, TODAY).slice(1)];

function book() {
  const o = overview(MONTH);
  o.today = TODAY;
  o.accounts = accounts.map((a) =>
    a.id === ID
      ? { ...a, data_from: FROM, data_to: TODAY, balance: "0.00", balance_rub: "0.00", as_of: TODAY, statements: monthly() }
      : { ...a, name: a.id === "alfa-main" ? NAME : a.name, data_to: a.archived ? a.data_to : "2026-12-01" },
  );
  o.unmatched_total = { count: 0, since: null };
  return o;
}

const analytics = {
  start: "2026-01-01", end: TODAY,
  months: Array.from({ length: 12 }, (_, i) => {
    const m = String(i + 1).padStart(2, "0");
    return {
      month: `2026-${m}`, start: `2026-${m}-01`, end: i === 11 ? TODAY : iso(new Date(2026, i + 1, 0)), partial: i === 11,
      income_rub: i % 2 ? "2.00" : "1.00", spending_rub: "1.00", outside_rub: "0.00", unmatched_in_rub: "0.00", unmatched_out_rub: "0.00",
    };
  }),
  spending: [{
    name: LONG.slice(0, 400), code: null, by_party: true, months: Array.from({ length: 12 }, () => "1.00"), total: "12.00", average: "1.00",
    top: [{ name: LONG, rub: "12.00", count: 12 }], rest: null,
  }],
  income: [],
  capital: Array.from({ length: 12 }, (_, i) => ({
    day: `2026-${String(i + 1).padStart(2, "0")}-01`, rub: "0.00", missing: [], unknown: false,
    by_currency: [{ currency: "RUB", amount: "0.00", rub: "0.00" }],
  })),
  missing_rates: [],
};

const completeness = {
  start: FROM, end: TODAY, count: 1, in_rub: "0.00", out_rub: "5000.00", missing_rates: [],
  groups: [{
    account: ID, name: "Black", source: LONG.slice(0, 600), bank: false, bank_id: null, count: 1,
    in_rub: "0.00", out_rub: "5000.00", first: "2026-12-19", last: "2026-12-19",
    ops: [{ id: 501, date: "2026-12-19", amount: "-5000.00", currency: "RUB", text: LONG }],
  }],
  untracked: { count: 0, in_rub: "0.00", out_rub: "0.00", accounts: [] },
  gaps: [],
};

const contract = (number, operations, aliases = []) => ({ number, kind: "текущий", operations, last_day: "2026-12-01", aliases });
const withLongTexts = {
  accounts: [
    {
      folder: ID, bank: "t-bank", bank_name: "Т-Банк", name: "Black", archived: false,
      contracts: [contract("5098765432", 1204, [{ id: 31, pattern: LONG.slice(0, 700) }])],
    },
    {
      folder: "alfa-main", bank: "alfa", bank_name: "Альфа-Банк", name: NAME, archived: false,
      contracts: [contract("40817810000000001234", 1)],
    },
  ],
  parties: [
    ...directory.parties,
    {
      id: 3, label: LONG.slice(0, 500), owner: false, incoming: "income", category: null, distribute: false, pay_days: "",
      untracked: false, bank: "", operations: 1, aliases: [{ id: 12, pattern: LONG.slice(0, 800) }],
    },
  ],
  cards: [{ tail: "1234", holder: LONG.slice(0, 300) }],
  categories: [
    ...directory.categories,
    { id: 7, name: LONG.slice(0, 300), kind: "spending", code: null, rules: [{ id: 43, pattern: LONG }], operations: 1, manual: 0 },
  ],
  proposals: [
    {
      id: 7, created: "2026-12-18", category_id: 2, category: "Кафе", pattern: LONG.slice(0, 900), note: LONG.slice(0, 400),
      affected: 1, changes: [{ date: "2026-12-12", account_name: NAME, amount: "-320.00", currency: "RUB", description: LONG, from: "Прочее" }],
      manual: 0, missing: false,
    },
  ],
};

const RECORDING = [
  call("about", {}, about),
  call("overview", MONTH, book()),
  call("operations", { query: { ...MONTH, limit: 8 } }, opsPage(42, items.slice(0, 8))),
  call("operations", { query: { ...MONTH, limit: 300 } }, opsPage(items.length, items)),
  call("directory", {}, withLongTexts),
  call("banks", {}, []),
  call("history", { account: ID, from: FROM, to: TODAY }, zeroHistory()),
  call("operations", { query: { start: FROM, end: TODAY, account: ID, limit: 300 } }, opsPage(items.length, items)),
  call("snapshots", { account: ID }, []),
  call("history", { account: "alfa-main", from: "2025-03-01", to: TODAY }, []),
  call("operations", { query: { start: "2025-03-01", end: TODAY, account: "alfa-main", limit: 300 } }, opsPage(0, [])),
  call("snapshots", { account: "alfa-main" }, []),
  call("completeness", {}, completeness),
  call("analytics", { start: "2026-01-01", end: TODAY }, analytics),
  call("tax_year", { year: 2026 }, tax(2026, { as_of: TODAY })),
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
];

// What overflows: the document, the main area, and any box under it that scrolls sideways
// without being a table or strip meant to (those carry overflow-x-auto); and the y labels of
// every chart that repeat.
function measure() {
  const main = document.querySelector("main");
  const sideways = [...main.querySelectorAll("*")]
    .filter((e) => {
      const s = getComputedStyle(e);
      return ["auto", "scroll"].includes(s.overflowX) && e.scrollWidth > e.clientWidth + 1;
    })
    .filter((e) => !e.classList.contains("overflow-x-auto"))
    .map((e) => `${e.tagName.toLowerCase()}.${e.className} ${e.scrollWidth}>${e.clientWidth}`);
  const repeated = [...main.querySelectorAll("svg")]
    .map((svg) => [...svg.querySelectorAll("text[text-anchor=end]")].map((t) => t.textContent))
    .filter((labels) => new Set(labels).size !== labels.length);
  return {
    window: window.innerWidth,
    document: document.documentElement.scrollWidth,
    main: main.scrollWidth - main.clientWidth,
    sideways,
    repeated,
  };
}

// Resolves after the page's fonts have loaded and it has drawn two more frames (the harness's
// frames: widths that the page observes take one frame to be seen and the next to be drawn).
function twoFrames() {
  return document.fonts.ready.then(() => window.__vrkTwoFrames());
}

const MEASURES = 10;

// The measure of a page that has settled: two in a row, each after two frames, that agree. A
// page that has not settled within MEASURES measures fails with every measure it gave.
async function settledMeasure(page, where) {
  const seen = [];
  for (let i = 0; i < MEASURES; i++) {
    await page.evaluate(twoFrames);
    const m = await page.evaluate(measure);
    if (seen.length && JSON.stringify(m) === JSON.stringify(seen.at(-1))) return m;
    seen.push(m);
  }
  throw new Error(`${where}: the page did not settle in ${MEASURES} measures:\n${seen.map((m) => JSON.stringify(m)).join("\n")}`);
}

// A page that does not fit leaves its screenshot behind.
async function assertFits(s, where) {
  const { page } = s;
  const m = await settledMeasure(page, where);
  const fits = m.document === m.window && m.main === 0 && !m.sideways.length && !m.repeated.length;
  if (!fits) await s.shot(`layout-unfit-${page.viewportSize().width}-${where.replace(/[^\p{L}\d]+/gu, "-")}`);
  assert.equal(m.document, m.window, `${where}: the document is wider than the window`);
  assert.equal(m.main, 0, `${where}: the main area scrolls sideways`);
  assert.deepEqual(m.sideways, [], `${where}: boxes that scroll sideways`);
  assert.deepEqual(m.repeated, [], `${where}: an axis repeats a label`);
}

let h;
before(async () => {
  h = await startHarness();
});
after(async () => h.stop());

const PAGES = [
  ["Аналитика", "[data-card=months]"],
  ["Распределение", "text=Здесь будет план распределения зарплаты"],
  ["Инвестиции", "h1:has-text('Инвестиции')"],
  ["Налоги", "h1:has-text('Налоги')"],
  ["Выписки", "h1:has-text('Выписки')"],
  ["Полнота данных", "h1:has-text('Полнота данных')"],
  ["Справочник", "h1:has-text('Справочник')"],
];

for (const [width, height] of [[1320, 860], [980, 620]]) {
  const size = `${width}x${height}`;

  test(`every page fits the window at ${size}`, async () => {
    const s = await h.open(RECORDING, { width, height, today: `${TODAY}T12:00:00+03:00` });
    const { page } = s;
    await page.locator("main [data-row-id]").first().waitFor();
    await assertFits(s, "overview");

    const nav = page.getByRole("navigation", { name: "Разделы" });
    const go = (label) => nav.getByRole("button", { name: label, exact: true }).click();

    await go("Лента");
    await page.locator(`main [data-row-id="${long.id}"]`).click();
    const panel = page.locator("aside");
    await panel.getByText("Текст выписки").waitFor();
    await assertFits(s, "feed with the panel");
    const search = page.getByRole("textbox", { name: "Поиск операций" });
    const cut = await search.evaluate((e) => {
      const probe = document.createElement("span");
      const style = getComputedStyle(e);
      probe.style.font = style.font;
      probe.textContent = e.placeholder;
      document.body.append(probe);
      const need = probe.getBoundingClientRect().width + parseFloat(style.paddingLeft) + parseFloat(style.paddingRight);
      probe.remove();
      return need > e.clientWidth + 0.5 && window.innerWidth >= 1320;
    });
    assert.equal(cut, false, "the search placeholder is cut");
    await s.shot(`layout-feed-panel-${size}`);
    await panel.getByRole("button", { name: "Закрыть" }).click();
    await panel.waitFor({ state: "detached" });

    const unfold = page.getByRole("button", { name: "Развернуть боковую панель" });
    if (await unfold.count()) await unfold.click();
    await nav.getByRole("button", { name: /Black/ }).click();
    await page.getByRole("heading", { name: "Black" }).waitFor();
    await page.getByRole("tab", { name: /Операции · / }).waitFor();
    await assertFits(s, "account");
    const strip = page.locator("[data-coverage-strip]");
    const seen = await strip.evaluate((box) => {
      const cells = box.querySelectorAll("[data-month]");
      const newest = cells[cells.length - 1].getBoundingClientRect();
      const frame = box.getBoundingClientRect();
      // The last month's name ends where the last cell ends.
      const name = box.firstElementChild.lastElementChild.lastElementChild.getBoundingClientRect();
      return {
        cells: cells.length,
        aligned: Math.abs(name.right - newest.right) < 1,
        key: cells[cells.length - 1].getAttribute("data-month"),
        inside: newest.left >= frame.left - 0.5 && newest.right <= frame.right + 0.5 && newest.right <= window.innerWidth,
        narrowest: Math.min(...[...cells].map((c) => c.getBoundingClientRect().width)),
      };
    });
    assert.deepEqual(seen, { cells: 84, aligned: true, key: "2026-12-01", inside: true, narrowest: seen.narrowest });
    assert.ok(seen.narrowest >= 14, `a coverage cell of ${seen.narrowest} px`);
    // The all-zero balance history draws one whole step to both sides of its zero.
    const axis = await page.locator("main svg:has(text[text-anchor=end])").first().locator("text[text-anchor=end]").allTextContents();
    assert.deepEqual(axis, ["−1", "0", "1"]);
    await s.shot(`layout-account-${size}`);
    await page.getByRole("tab", { name: /Выписки · 84/ }).click();
    await assertFits(s, "account statements");

    for (const [label, ready] of PAGES) {
      await go(label);
      await page.locator(ready).first().waitFor();
      await assertFits(s, label);
    }
    for (const tab of ["Стороны", "Категории", "Карты", "Предложения агента", "Счета"]) {
      await page.getByRole("tab", { name: new RegExp(`^${tab} · `) }).click();
      await assertFits(s, `directory, ${tab}`);
    }
    await page.getByRole("tab", { name: /^Стороны · / }).click();
    await page.getByRole("button", { name: `Настройки: ${LONG.slice(0, 40)}` }).click();
    await page.locator("aside").waitFor();
    await assertFits(s, "directory with a party open");

    if (await unfold.count()) await unfold.click();
    await nav.getByRole("button", { name: /Текущий_ПереводСБП/ }).click();
    await page.getByText("В выписках этого банка нет остатка — введите его по приложению банка").waitFor();
    await assertFits(s, "account with a long name");

    await go("Выписки");
    const table = page.locator("[data-coverage-table]");
    await table.scrollIntoViewIfNeeded();
    const newest = await table.evaluate((box) => {
      const cells = box.querySelectorAll("[data-month]");
      const last = cells[cells.length - 1].getBoundingClientRect();
      const label = [...box.querySelectorAll("[data-month-label]")].pop().getBoundingClientRect();
      const frame = box.getBoundingClientRect();
      return {
        key: cells[cells.length - 1].getAttribute("data-month"),
        inside: last.right <= frame.right + 0.5 && last.left >= frame.left - 0.5,
        aligned: Math.abs(label.left + label.width / 2 - (last.left + last.width / 2)) < 1,
      };
    });
    assert.deepEqual(newest, { key: "2026-12-01", inside: true, aligned: true });
    await s.shot(`layout-statements-${size}`);
    await s.check();
  });
}

test("a page that never settles fails the fit check with what it measured", async () => {
  const s = await h.open(RECORDING, { today: `${TODAY}T12:00:00+03:00` });
  const { page } = s;
  await page.locator("main [data-row-id]").first().waitFor();
  // A box in the main area whose content grows by a pixel every frame: each growth is seen by a
  // resize observer in the next frame, which grows it again (the page's clock plays no part).
  await page.evaluate(() => {
    const box = document.createElement("div");
    box.style.cssText = "overflow-x: auto; width: 100px";
    const content = document.createElement("div");
    content.style.cssText = "height: 1px; width: 200px";
    box.append(content);
    document.querySelector("main").append(box);
    new ResizeObserver(() => (content.style.width = `${content.offsetWidth + 1}px`)).observe(content);
  });
  await assert.rejects(assertFits(s, "a growing box"), (error) => {
    assert.match(error.message, /^a growing box: the page did not settle in 10 measures:\n/);
    assert.equal(error.message.split("\n").length, 11);
    return true;
  });
});
