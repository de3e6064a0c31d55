// Edits from the operation panel: a category choice, a new category with undo, a rule with one
// preview per pause, and naming a counterparty.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { about, call, directory, MONTH, op, ops, opsPage, overview } from "./fixtures/data.mjs";
import { startHarness } from "./harness.mjs";

const PREVIEW_PAUSE = 300;
const coffee = op(1, "2026-03-20");
const unnamed = op(0, "2026-03-20", { id: 5, party: "", party_unnamed: true, title: "ООО ВЕКТОР", category_party: true, category: "<организация>" });
const effect = {
  affected: 7,
  changes: [
    { date: "2026-03-18", account_name: "Black", amount: "-450.00", currency: "RUB", description: "KOFEMANIA MOSCOW", from: "Продукты" },
  ],
  manual: 1,
};

const base = [
  call("about", {}, about),
  call("overview", MONTH, overview(MONTH)),
  call("operations", { query: { ...MONTH, limit: 8 } }, opsPage(42, ops(8))),
  call("directory", {}, directory),
  call("operations", { query: { ...MONTH, limit: 300 } }, opsPage(2, [coffee, unnamed])),
];

let h;
before(async () => {
  h = await startHarness();
});
after(async () => h.stop());

async function openPanel(recording, row) {
  const s = await h.open(recording);
  await s.page.getByText("Требует внимания · 3").waitFor();
  await s.page.getByRole("navigation", { name: "Разделы" }).getByRole("button", { name: "Лента" }).click();
  await s.page.locator(`main [data-row-id="${row.id}"]`).click();
  await s.page.locator("aside").getByText("Текст выписки").waitFor();
  return s;
}

test("a new category is chosen at once and undone from its toast", async () => {
  const s = await openPanel(
    [
      ...base,
      call("registry_edit", { edit: { op: "add_category", name: "Кофейни", kind: "spending" } }, { op: "delete_category", id: 77 }),
      call("registry_edit", { edit: { op: "set_op_category", operation: coffee.id, category: 77 } }, null),
      call("registry_edit", { edit: { op: "delete_category", id: 77 } }, { op: "restore_category", id: 77 }),
    ],
    coffee,
  );
  const { page } = s;
  const select = page.locator("aside").getByRole("combobox", { name: "Категория" });
  assert.equal(await select.inputValue(), "2");
  await select.selectOption({ label: "+ Новая категория…" });
  const dialog = page.getByRole("dialog", { name: "Новая категория" });
  await dialog.waitFor();
  assert.ok(await dialog.getByText("Трата: входит в траты; входящие уменьшают траты категории").isVisible());
  await dialog.getByRole("textbox", { name: "Название" }).fill("Кофейни");
  await s.shot("dialog-new-category");
  // The toast's own timer stands still until the test is done with it.
  await s.pauseClock();
  await dialog.getByRole("button", { name: "Создать и выбрать" }).click();
  await page.getByText("Категория создана").waitFor();
  assert.ok(await page.getByText("«Кофейни» выбрана у операции").isVisible());
  assert.ok(await page.locator("aside").getByText("выбрано вручную").isVisible());
  await page.getByRole("button", { name: "Отменить" }).click();
  await page.getByText("Отменено").waitFor();
  const calls = await s.calls();
  assert.ok(calls.some((c) => c.includes('"op":"delete_category"')));
  await s.check();
});

test("the rule dialog asks one preview per pause", async () => {
  const s = await openPanel(
    [
      ...base,
      call("mark_suggest", { id: coffee.id }, [{ pattern: "KOFEMANIA", kind: "название" }]),
      call("category_rule_preview", { category: 2, pattern: "KOFEMANIA" }, effect),
      call("category_rule_preview", { category: 2, pattern: "KOFE MOS" }, { ...effect, affected: 9 }),
      call("registry_edit", { edit: { op: "add_category_rule", category: 2, pattern: "KOFE MOS" } }, { op: "delete_category_rule", id: 5 }),
    ],
    coffee,
  );
  const { page } = s;
  await page.locator("aside").getByRole("button", { name: "Категория для похожих…" }).click();
  const dialog = page.getByRole("dialog", { name: "Категория для похожих" });
  await dialog.getByText("Сменит категорию у 7 операций").waitFor();
  assert.ok(await dialog.getByText("и ещё 6").isVisible());
  // The rule field, not the category select, has the focus.
  assert.equal(await page.evaluate(() => document.activeElement?.getAttribute("placeholder")), "текст из выписки, re:шаблон или mcc:5411");
  await s.shot("dialog-rule");
  const rule = dialog.getByRole("textbox", { name: "Правило" });
  // Typed on a stopped clock: no pause passes between two keys, and the one preview goes out
  // when the test runs the pause. The clock stays stopped for the toast after it.
  await s.pauseClock();
  await rule.fill("");
  await rule.pressSequentially("KOFE MOS");
  assert.equal((await s.calls()).filter((c) => c.startsWith("category_rule_preview")).length, 1);
  await page.clock.runFor(PREVIEW_PAUSE);
  await dialog.getByText("Сменит категорию у 9 операций").waitFor();
  const previews = (await s.calls()).filter((c) => c.startsWith("category_rule_preview"));
  assert.equal(previews.length, 2, previews.join("\n"));
  await dialog.getByRole("button", { name: "Добавить правило" }).click();
  await page.getByText("Правило добавлено").waitFor();
  assert.ok(await page.getByText("категория сменилась у 9 операций").isVisible());
  await s.check();
});

test("naming a counterparty", async () => {
  const preview = {
    gain: 3,
    already: 0,
    taken: [{ label: "Вектор Плюс", count: 2 }],
    samples: [{ id: 5, date: "2026-03-20", title: "ООО ВЕКТОР", kind: "Операция по карте", amount: "-1234.50", currency: "RUB" }],
  };
  const s = await openPanel(
    [
      ...base,
      call("mark_suggest", { id: unnamed.id }, [{ pattern: "ВЕКТОР", kind: "название" }, { pattern: "7701234567", kind: "ИНН" }]),
      call("mark_preview", { label: "Вектор", pattern: "ВЕКТОР" }, preview),
      call("registry_edit", { edit: { op: "mark", label: "Вектор", pattern: "ВЕКТОР" } }, { op: "delete_party", id: 9 }),
    ],
    unnamed,
  );
  const { page } = s;
  await page.locator("aside").getByRole("button", { name: "Назвать сторону…" }).first().click();
  const dialog = page.getByRole("dialog", { name: "Назвать сторону" });
  await dialog.getByRole("combobox", { name: "Название стороны" }).fill("Вектор");
  await dialog.getByText("Сторону «Вектор» получат операций: 3").waitFor();
  assert.ok(await dialog.getByText("Ещё 2 совпали, но их узнаёт «Вектор Плюс» — его правило длиннее.").isVisible());
  assert.ok(await dialog.getByText("Вектор · по стороне").isVisible());
  await s.shot("dialog-name-party");
  await s.pauseClock();
  await dialog.getByRole("button", { name: "Назвать · 3" }).click();
  await page.getByText("Сторона названа").waitFor();
  assert.ok(await page.getByText("«Вектор» — у 3 операций").isVisible());
  assert.equal(await page.locator("aside").count(), 0);
  await s.check();
});
