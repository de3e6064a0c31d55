// The directory: opened on a party from the completeness page, the accounts with a refused
// archive and a contract alias, a party's pay days and deletion, categories and proposals.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { about, call, directory, MONTH, ops, opsPage, overview, TODAY } from "./fixtures/data.mjs";
import { NBSP, startHarness } from "./harness.mjs";

const contract = (number, kind, operations, last_day, aliases = []) => ({ number, kind, operations, last_day, aliases });
const book = {
  accounts: [
    {
      folder: "t-bank-old", bank: "t-bank", bank_name: "Т-Банк", name: "Старая карта", archived: true,
      contracts: [contract("5012345678", "текущий", 0, null)],
    },
    {
      folder: "t-bank-black", bank: "t-bank", bank_name: "Т-Банк", name: "Black", archived: false,
      contracts: [contract("5098765432", "текущий", 1204, "2026-03-05", [{ id: 31, pattern: "Black *5432" }])],
    },
    {
      folder: "alfa-main", bank: "alfa", bank_name: "Альфа-Банк", name: "Текущий", archived: false,
      contracts: [contract("40817810000000001234", "текущий", 1, "2026-02-28")],
    },
  ],
  parties: [
    ...directory.parties,
    {
      id: 3, label: "Вклад в Сбере", owner: false, incoming: "income", category: null, distribute: false, pay_days: "",
      untracked: true, bank: "Сбер", operations: 3, aliases: [{ id: 12, pattern: "phone:79161234567" }],
    },
    {
      id: 4, label: "ООО Ромашка", owner: false, incoming: "income", category: 3, distribute: true, pay_days: "5,20",
      untracked: false, bank: "", operations: 14,
      aliases: [{ id: 13, pattern: "re:(?i)\\bромашка\\b|romashka|ROMASHKA LLC|ромашка ооо|ООО «Ромашка»" }],
    },
  ],
  cards: [{ tail: "1234", holder: "Жена" }],
  categories: [
    ...directory.categories.slice(0, 1).map((c) => ({ ...c, rules: [{ id: 41, pattern: "re:(?i)\\bпят[её]рочка\\b|perekrestok" }, { id: 42, pattern: "mcc:5411" }], manual: 2 })),
    ...directory.categories.slice(1),
  ],
  proposals: [
    {
      id: 7, created: "2026-03-18", category_id: 2, category: "Кафе", pattern: "re:KOFEMANIA|COFIX", note: "кофейни у дома",
      affected: 3, changes: [{ date: "2026-03-12", account_name: "Black", amount: "-320.00", currency: "RUB", description: "COFIX MOSCOW", from: "Прочее" }],
      manual: 0, missing: false,
    },
    {
      id: 8, created: "2026-03-01", category_id: 1, category: "Продукты", pattern: null, note: "", affected: 1, changes: [], manual: 0, missing: true,
    },
    {
      id: 9, created: "2026-02-20", category_id: 2, category: "Кафе", pattern: "re:(?=.*(?=.*x))", note: "", affected: 0, changes: [],
      manual: 0, missing: false, refused: "шаблон слишком сложный: re:(?=.*(?=.*x))",
    },
  ],
};

const base = [
  call("about", {}, about),
  call("overview", MONTH, overview(MONTH)),
  call("operations", { query: { ...MONTH, limit: 8 } }, opsPage(42, ops(8))),
  call("directory", {}, book),
];

let h;
before(async () => {
  h = await startHarness();
});
after(async () => h.stop());

async function openDirectory(recording) {
  const s = await h.open(recording);
  await s.page.getByText("Требует внимания · 3").waitFor();
  await s.page.getByRole("navigation", { name: "Разделы" }).getByRole("button", { name: "Справочник" }).click();
  await s.page.getByRole("heading", { name: "Справочник" }).waitFor();
  return s;
}

test("opened on a party from the completeness page; another tab closes the panel", async () => {
  const s = await h.open([
    ...base,
    call("completeness", {}, {
      start: "2025-01-03", end: TODAY, count: 0, in_rub: "0.00", out_rub: "0.00", missing_rates: [], groups: [],
      untracked: { count: 3, in_rub: "0.00", out_rub: "30000.00", accounts: [{ label: "Вклад в Сбере", bank: "Сбер", count: 3, in_rub: "0.00", out_rub: "30000.00" }] },
      gaps: [],
    }),
    call("banks", {}, []),
  ]);
  const { page } = s;
  await page.getByRole("navigation", { name: "Разделы" }).getByRole("button", { name: "Полнота данных" }).click();
  await page.locator("[data-card=untracked]").getByRole("button", { name: "Вклад в Сбере" }).click();
  await page.getByRole("heading", { name: "Справочник" }).waitFor();
  assert.equal(await page.getByRole("tab", { name: "Стороны · 4" }).getAttribute("aria-selected"), "true");
  const panel = page.locator("aside");
  await panel.getByText("свой счёт без выписок").waitFor();
  assert.ok(await panel.getByText("3 операции").isVisible());
  assert.ok(await panel.getByText(`телефон +7 916 123-45-67`).isVisible());
  assert.equal(await panel.getByRole("textbox", { name: "Банк счёта" }).inputValue(), "Сбер");
  assert.equal(await panel.getByRole("combobox", { name: "Категория стороны" }).count(), 0);
  const row = page.locator('[data-row-id="party-4"]').locator("..").locator("..").locator("..");
  assert.ok((await row.innerText()).includes("текст содержит: ромашка, romashka, ROMASHKA LLC … ещё 2"));
  assert.ok((await row.innerText()).includes("распределять · 5, 20"));
  await s.shot("directory-party");
  await page.getByRole("tab", { name: "Категории · 6" }).click();
  await page.getByPlaceholder("Новая категория, например «Дети»").waitFor();
  assert.equal(await page.locator("aside").count(), 0);
  await s.check();
});

test("accounts: the archive refused by a balance, a contract alias added", async () => {
  const s = await openDirectory([
    ...base,
    call("registry_edit", { edit: { op: "add_alias", contract: "5098765432", pattern: "карта *5432" } }, { op: "delete_alias", id: 32 }),
  ]);
  const { page } = s;
  await page.getByText("1204 операции, по 05.03.2026").waitFor();
  const banks = await page.locator("main section > h2").allInnerTexts();
  assert.deepEqual(banks, ["Т-Банк", "Альфа-Банк"]);
  const tbank = await page.locator("main section").first().locator("[data-account]").evaluateAll((e) => e.map((x) => x.dataset.account));
  assert.deepEqual(tbank, ["t-bank-black", "t-bank-old"]);
  const black = page.locator('[data-account="t-bank-black"]');
  assert.ok(await black.getByRole("button", { name: "В архив" }).isDisabled());
  const refused = await black.getByLabel(/^В архив нельзя\./).getAttribute("aria-label");
  assert.ok(refused.includes(`на нём сейчас 152${NBSP}340,50${NBSP}₽`), refused);
  assert.ok(await page.locator('[data-account="t-bank-old"]').getByRole("button", { name: "Вернуть" }).isEnabled());
  assert.ok(await page.getByText("текущий · операций нет").isVisible());
  await s.shot("directory");
  await black.getByRole("button", { name: "другое имя в выписках", exact: true }).click();
  const input = black.getByPlaceholder("как счёт пишут в других выписках");
  await input.fill("   ");
  await input.press("Enter");
  assert.equal(await input.count(), 0);
  await black.getByRole("button", { name: "другое имя в выписках", exact: true }).click();
  await input.fill("карта *5432");
  await input.press("Enter");
  await input.waitFor({ state: "detached" });
  const edits = (await s.calls()).filter((c) => c.startsWith("registry_edit"));
  assert.equal(edits.length, 1, edits.join("\n"));
  assert.ok((await s.calls()).filter((c) => c.startsWith("directory")).length >= 2);
  await s.check();
});

test("a party's pay days compared without blanks; a deleted party's panel closes before the answer", async () => {
  const s = await openDirectory([
    ...base,
    call("registry_edit", { edit: { op: "set_source", party: 4, distribute: true, days: "5, 25" } }, null),
    { command: "registry_edit", args: { edit: { op: "delete_party", id: 4 } }, error: "сторона используется в правилах", held: true },
  ]);
  const { page } = s;
  await page.getByRole("tab", { name: "Стороны · 4" }).click();
  await page.getByRole("button", { name: "Настройки: ООО Ромашка" }).click();
  const panel = page.locator("aside");
  const days = panel.getByRole("textbox", { name: "Дни выплат" });
  assert.equal(await days.inputValue(), "5, 20");
  assert.equal(await panel.getByRole("combobox", { name: "Категория стороны" }).inputValue(), "3");
  await s.shot("directory-party-panel");
  await days.press("Enter");
  await days.fill("5,  20");
  await days.press("Enter");
  assert.equal((await s.calls()).filter((c) => c.startsWith("registry_edit")).length, 0);
  await days.fill("5, 25");
  await days.press("Enter");
  await page.waitForFunction(() => window.__vrkCalls.some((c) => c.startsWith("registry_edit")));
  await panel.getByRole("button", { name: "Удалить сторону" }).click();
  await panel.getByRole("button", { name: "Удалить сторону?" }).click();
  assert.equal(await page.locator("aside").count(), 0);
  assert.equal((await s.held()).length, 1);
  await s.release("registry_edit");
  await page.getByRole("alert").getByText("сторона используется в правилах").waitFor();
  await s.check();
});

test("categories by kind with their rules; proposals applied with the effect", async () => {
  const s = await openDirectory([
    ...base,
    call("registry_edit", { edit: { op: "apply_proposal", id: 7 } }, { op: "delete_category_rule", id: 50 }),
  ]);
  const { page } = s;
  await page.getByRole("tab", { name: "Категории · 6" }).click();
  const food = page.locator('[data-category="1"]');
  await food.getByText("120 операций, вручную 2").waitFor();
  assert.ok(await food.getByText("текст содержит: пятерочка, perekrestok").isVisible());
  assert.ok(await food.getByText("код точки 5411").isVisible());
  await food.getByRole("button", { name: "шаблон" }).click();
  assert.ok(await food.getByText("re:(?i)\\bпят[её]рочка\\b|perekrestok").isVisible());
  assert.ok(await food.getByRole("button", { name: "словами" }).isVisible());
  const headings = await page.locator("main section > h2").allInnerTexts();
  assert.deepEqual(headings, ["Трата", "Доход", "Возврат", "Вне итогов"]);
  assert.ok(await page.locator('[data-category="3"]').getByRole("combobox", { name: "Вид категории" }).isDisabled());
  assert.ok(await page.locator('[data-category="6"]').getByText("без пары").isVisible());
  await s.shot("directory-categories");
  await page.getByRole("tab", { name: "Карты · 1" }).click();
  await page.getByText("…1234").waitFor();
  await page.getByRole("tab", { name: "Предложения агента · 3" }).click();
  const card = page.locator('[data-proposal="7"]');
  await card.getByText("Сменит категорию у 3 операций").waitFor();
  assert.ok(await card.getByText("Агент: кофейни у дома").isVisible());
  const gone = page.locator('[data-proposal="8"]');
  assert.ok(await gone.getByText("операции больше нет в базе — выписку перечитали · предложено 01.03.2026").isVisible());
  assert.ok(await gone.getByRole("button", { name: "Применить" }).isDisabled());
  // One the save would refuse says so in place of its effect.
  const refused = page.locator('[data-proposal="9"]');
  assert.ok(await refused.getByText("шаблон слишком сложный: re:(?=.*(?=.*x))").isVisible());
  assert.equal(await refused.getByText(/Сменит категорию/).count(), 0);
  assert.ok(await refused.getByRole("button", { name: "Применить" }).isDisabled());
  await s.shot("directory-proposals");
  // The toast's own timer stands still until the test is done with it.
  await s.pauseClock();
  await card.getByRole("button", { name: "Применить" }).click();
  await page.getByText("Предложение применено").waitFor();
  assert.ok(await page.getByText("категория сменилась у 3 операций").isVisible());
  await s.check();
});
