// The first-run guide: owner's names, the first PDF, and the guide staying until it is left.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { about, call, directory, MONTH, ops, opsPage, overview } from "./fixtures/data.mjs";
import { startHarness } from "./harness.mjs";

const empty = { ...overview(MONTH), accounts: [], warnings: [] };
const owner = directory.parties[0];
const withName = {
  ...directory,
  parties: [{ ...owner, aliases: [{ id: 31, pattern: "Иванов Иван" }, { id: 32, pattern: "phone:79001234567" }] }, ...directory.parties.slice(1)],
};

let h;
before(async () => {
  h = await startHarness();
});
after(async () => h.stop());

test("the guide stays after the first import until Перейти к обзору", async () => {
  const s = await h.open([
    call("about", {}, about),
    call("overview", MONTH, empty),
    call("overview", MONTH, overview(MONTH)),
    call("directory", {}, directory),
    call("directory", {}, withName),
    call("banks", {}, [{ id: "t-bank", title: "Т-Банк", state: "closed", jobs: [], skipped: [] }]),
    call("registry_edit", { edit: { op: "add_alias", party: owner.id, pattern: "Иванов Иван" } }, null),
    call("registry_edit", { edit: { op: "add_alias", party: owner.id, pattern: "phone:79001234567" } }, null),
    call(
      "import_pdf",
      { name: "first.pdf", data: [...Buffer.from("%PDF-first")] },
      { file: "first.pdf", ok: true, message: "", account: "t-bank-black", added: 57, replaced: 0, known: false, snapshot: null, inbox: null, unknown: null },
    ),
    call("operations", { query: { ...MONTH, limit: 8 } }, opsPage(42, ops(8))),
  ]);
  const { page } = s;
  await page.getByText("Начало работы").waitFor();
  assert.ok(await page.getByRole("button", { name: "Войти в Т-Банк" }).isVisible());
  assert.equal(await page.getByRole("radiogroup", { name: "Вид периода" }).count(), 0);
  await page.getByRole("textbox", { name: "Имя, как в выписке" }).fill("  Иванов   Иван ");
  await page.getByRole("textbox", { name: /Телефон для СБП/ }).fill("8 (900) 123-45-67");
  await s.shot("onboarding");
  await page.getByRole("button", { name: "Сохранить" }).click();
  await page.getByText("телефон +79001234567").waitFor();
  assert.ok(await page.locator('[data-step="1"]').getByRole("img", { name: "готово" }).isVisible());
  await page.locator("input[type=file]").setInputFiles({ name: "first.pdf", mimeType: "application/pdf", buffer: Buffer.from("%PDF-first") });
  await page.locator("[data-next-steps]").waitFor();
  assert.ok(await page.getByText("+57 операций").isVisible());
  assert.ok(await page.locator('[data-step="2"]').getByRole("img", { name: "готово" }).isVisible());
  await page.getByRole("button", { name: "Перейти к обзору" }).click();
  await page.getByText("Требует внимания · 3").waitFor();
  await s.check();
});
