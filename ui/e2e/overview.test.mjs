// The overview: warning groups, capital and rates, categories, latest operations, the sidebar,
// private mode and the shared period under quick changes.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { about, call, MONTH, ops, opsPage, overview, payPeriods } from "./fixtures/data.mjs";
import { NBSP, startHarness } from "./harness.mjs";

const FEB = { start: "2026-02-01", end: "2026-02-28" };
const JAN = { start: "2026-01-01", end: "2026-01-31" };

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

test("cards of the month", async () => {
  const s = await h.open(base);
  const { page } = s;
  const warnings = page.locator("[data-card=warnings]");
  await warnings.getByText("Требует внимания · 3").waitFor();
  // Folded: the first group and the critical one; the third waits behind "Ещё 1".
  assert.ok(await warnings.getByText("Нет остатка в выписках — введите текущий").isVisible());
  assert.ok(await warnings.getByText("Сторона «Black» совпадает с названием счёта.").isVisible());
  assert.equal(await warnings.getByText("Пропуск между выписками").count(), 0);
  await warnings.getByRole("button", { name: "Ещё 1" }).click();
  await warnings.getByText("Пропуск между выписками").waitFor();
  assert.ok(await warnings.getByText("10–31 января").isVisible());
  assert.ok(await warnings.getByRole("button", { name: "Свернуть" }).isVisible());

  const capital = page.locator("[data-card=capital]");
  assert.ok(await capital.getByText("на 3–5 марта").isVisible());
  const capitalText = await capital.innerText();
  assert.match(capitalText, new RegExp(`≈${NBSP}763${NBSP}341${NBSP}₽`.replace(/ /g, "")));
  assert.ok(capitalText.includes("не учтён 1 счёт без остатка — введите его остаток"));
  assert.ok(capitalText.includes(`Курсы ЦБ на 19.03: CNY 12,35${NBSP}₽ · USD 92,5${NBSP}₽`));

  const period = await page.locator("[data-card=period]").innerText();
  assert.ok(period.includes(`зарплата 250${NBSP}000${NBSP}₽ · прочие 3${NBSP}121${NBSP}₽`));
  assert.ok(period.includes(`+193${NBSP}910${NBSP}₽`));
  assert.ok(period.includes("не потрачено"));
  assert.ok(period.includes(`ушло 30${NBSP}000${NBSP}₽`));

  const spending = page.locator("[data-card=трата]");
  assert.ok(await spending.getByText("Возвраты магазинов — уменьшает итог").isVisible());
  assert.ok(await spending.getByText("Аптека Ромашка · по стороне").isVisible());
  assert.ok((await spending.innerText()).includes(`−1${NBSP}500${NBSP}₽`));

  const latest = page.locator("[data-card=latest]");
  assert.ok(await latest.getByRole("button", { name: "Вся лента · 42" }).isVisible());
  assert.equal(await latest.locator("[data-row-id]").count(), 8);
  assert.ok(await latest.getByText("Сегодня").isVisible());

  await s.shot("overview");
  await s.check();
});

test("a category bar opens the feed with its group and category", async () => {
  const s = await h.open([
    ...base,
    call("directory", {}, { accounts: [], parties: [], cards: [], categories: [], proposals: [] }),
    call(
      "operations",
      { query: { ...MONTH, group: "трата", category: "Кафе", limit: 300 } },
      opsPage(1, ops(2).slice(1)),
    ),
  ]);
  await s.page.locator("[data-card=трата]").getByRole("button", { name: /^Кафе/ }).click();
  await s.page.getByRole("heading", { name: "Лента" }).waitFor();
  assert.equal(await s.page.getByRole("radio", { name: "Траты" }).getAttribute("aria-checked"), "true");
  assert.equal(await s.page.getByRole("combobox", { name: "Категория" }).inputValue(), "Кафе");
  await s.page.getByText("1 операция").waitFor();
  await s.check();
});

test("the sidebar is open at 1320 and folded at 980; opening it for now stores nothing", async () => {
  const wide = await h.open(base);
  const nav = wide.page.getByRole("navigation", { name: "Разделы" });
  await wide.page.getByText("Требует внимания · 3").waitFor();
  assert.equal(await nav.getAttribute("data-folded"), "0");
  assert.ok(await nav.getByText("Накопительный").isVisible());
  assert.ok((await nav.innerText()).includes(`≈${NBSP}763${NBSP}341${NBSP}₽`));
  // A folded bank group sums its balances in roubles; the archive starts folded with its count.
  const tbank = nav.getByRole("button", { name: "Т-Банк" });
  await tbank.click();
  assert.equal(await tbank.innerText(), `Т-Банк\n≈${NBSP}652${NBSP}341${NBSP}₽`);
  assert.equal(await nav.getByText("Накопительный").count(), 0);
  const archive = nav.getByRole("button", { name: "Архив · 1" });
  assert.equal(await archive.getAttribute("aria-expanded"), "false");
  assert.equal(await nav.getByText("Старая карта").count(), 0);
  await archive.click();
  assert.ok(await nav.getByText("Старая карта").isVisible());
  await wide.check();

  const narrow = await h.open(base, { width: 980 });
  const folded = narrow.page.getByRole("navigation", { name: "Разделы" });
  await narrow.page.getByText("Требует внимания · 3").waitFor();
  assert.equal(await folded.getAttribute("data-folded"), "1");
  await narrow.shot("overview-folded");
  await folded.getByRole("button", { name: "Развернуть боковую панель" }).click();
  assert.equal(await folded.getAttribute("data-folded"), "0");
  assert.equal(await narrow.page.evaluate(() => localStorage.getItem("vornelok.sidebar-folded")), null);
  await narrow.check();
});

test("private mode blurs numbers and survives a restart", async () => {
  const s = await h.open(base);
  await s.page.getByText("Требует внимания · 3").waitFor();
  await s.page.getByRole("button", { name: "Скрыть цифры" }).click();
  assert.equal(await s.page.evaluate(() => document.documentElement.hasAttribute("data-private")), true);
  const filter = await s.page.locator("[data-card=capital] .num").first().evaluate((e) => getComputedStyle(e).filter);
  assert.equal(filter, "blur(6px)");
  await s.page.reload();
  await s.page.getByRole("button", { name: "Показать цифры" }).waitFor();
  assert.equal(await s.page.evaluate(() => localStorage.getItem("vornelok.private")), "1");
  await s.check();
});

test("two quick period changes show the second period even when the first answers last", async () => {
  const s = await h.open([
    ...base,
    call("overview", FEB, overview(FEB, "111111.00"), { held: true }),
    call("operations", { query: { ...FEB, limit: 8 } }, opsPage(8, ops(8, FEB.end)), { held: true }),
    call("overview", JAN, overview(JAN, "222222.00")),
    call("operations", { query: { ...JAN, limit: 8 } }, opsPage(8, ops(8, JAN.end))),
  ]);
  await s.page.getByText("Требует внимания · 3").waitFor();
  const back = s.page.getByRole("button", { name: "Предыдущий период" });
  await back.click();
  await back.click();
  await s.page.getByText("Январь 2026").waitFor();
  await s.page.locator("[data-card=period]").getByText(`222${NBSP}222`).first().waitFor();
  // February answers only now, after January has been shown.
  assert.equal((await s.held()).length, 2);
  await s.release("overview");
  await s.release("operations");
  const period = await s.page.locator("[data-card=period]").innerText();
  assert.ok(period.includes(`222${NBSP}222${NBSP}₽`), period);
  assert.ok(!period.includes(`111${NBSP}111`));
  await s.check();
});

test("С зарплаты takes the running pay period", async () => {
  const PAY = { start: "2026-03-10", end: "2026-03-20" };
  const s = await h.open([
    ...base,
    call("pay_periods", {}, payPeriods),
    call("overview", PAY, overview(PAY)),
    call("operations", { query: { ...PAY, limit: 8 } }, opsPage(8, ops(8))),
  ]);
  await s.page.getByText("Требует внимания · 3").waitFor();
  await s.page.getByRole("radio", { name: "С зарплаты" }).click();
  await s.page.getByText("10–20 марта · с зарплаты 10 марта").waitFor();
  await s.check();
});

test("broker rows the ledger left out are named in view, with the rows and why", async () => {
  const broker = {
    kind: "broker",
    text:
      "ИИС: операции брокера не вошли в учёт — 2 из 2: 10.01.2026 Пополнение брокерского счета на " +
      "92233720368547758.08 ₽ (сумма больше, чем вмещает учёт), 11.01.2026 Вывод средств с брокерского счета на " +
      "-9223372036854775808 ₽ (сумма больше, чем вмещает учёт)",
    account: "t-invest/iis",
    from: null,
    to: null,
  };
  const withBroker = { ...overview(MONTH), warnings: [...overview(MONTH).warnings, broker] };
  const s = await h.open([base[0], call("overview", MONTH, withBroker), base[2]]);
  const warnings = s.page.locator("[data-card=warnings]");
  await warnings.getByText("Требует внимания · 4").waitFor();
  // Critical: in view while the card is folded, its text whole rather than in a tip.
  assert.ok(await warnings.getByText("Операции брокера не вошли в учёт:").first().isVisible());
  assert.ok(await warnings.getByText("ИИС: операции брокера не вошли в учёт — 2 из 2").first().isVisible());
  assert.ok(await warnings.getByText("(сумма больше, чем вмещает учёт)").first().isVisible());
  await s.check();
});

test("patterns set aside are listed once unfolded, each named", async () => {
  const pattern = (text) => ({ kind: "pattern", text, account: null, from: null, to: null });
  const withPatterns = {
    ...overview(MONTH),
    warnings: [
      ...overview(MONTH).warnings,
      pattern("шаблон «re:(a+)+b» слишком сложный и не применяется"),
      pattern("шаблон «re:(x|x)*y» слишком сложный и не применяется"),
    ],
  };
  const s = await h.open([base[0], call("overview", MONTH, withPatterns), base[2]]);
  const warnings = s.page.locator("[data-card=warnings]");
  await warnings.getByText("Требует внимания · 4").waitFor();
  assert.equal(await warnings.getByText("Шаблоны отложены:").count(), 0);
  await warnings.getByRole("button", { name: "Ещё 2" }).click();
  const row = warnings.getByText("Шаблоны отложены:");
  await row.waitFor();
  assert.equal(
    await row.textContent(),
    "Шаблоны отложены: шаблон «re:(a+)+b» слишком сложный и не применяется; " +
      "шаблон «re:(x|x)*y» слишком сложный и не применяется",
  );
  await s.check();
});

test("the core's books-changed reloads the overview, its sidebar and the page shown", async () => {
  const changed = { ...overview(MONTH, "300000.00"), accounts: overview(MONTH).accounts.slice(0, 2), warnings: [] };
  const s = await h.open([...base, call("overview", MONTH, changed)]);
  const { page } = s;
  await page.getByText("Требует внимания · 3").waitFor();
  const nav = page.getByRole("navigation", { name: "Разделы" });
  assert.ok(await nav.getByText("Валютный").isVisible());
  await s.emit("books-changed", null);
  // Exact: once drawn, the card also shows the income "+300 000 ₽".
  await page.locator("[data-card=period]").getByText(`300${NBSP}000${NBSP}₽`, { exact: true }).waitFor();
  assert.equal(await nav.getByText("Валютный").count(), 0);
  assert.equal(await page.locator("[data-card=warnings]").count(), 0);
  const reloads = (await s.calls()).filter((c) => c.startsWith("operations "));
  assert.equal(reloads.length, 2, reloads.join("\n"));
  await s.check();
});

test("a release on a page that never settles fails with what kept changing", async () => {
  const s = await h.open([...base.slice(0, 2), { ...base[2], held: true }]);
  await s.page.getByText("Требует внимания · 3").waitFor();
  // A box whose width a resize observer changes in every frame.
  await s.page.evaluate(() => {
    const box = document.createElement("div");
    box.style.cssText = "height: 1px; width: 10px";
    document.body.append(box);
    new ResizeObserver(() => (box.style.width = `${box.offsetWidth + 1}px`)).observe(box);
  });
  await assert.rejects(s.release("operations"), /страница не успокоилась за 20 кругов после ответа на operations: attributes DIV style/);
});
