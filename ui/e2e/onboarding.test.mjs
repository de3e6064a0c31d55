// The first-run guide: owner's names, the first PDF, and the guide staying until it is left.
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { about, call, directory, MONTH, ops, opsPage, overview, TODAY } from "./fixtures/data.mjs";
import { startHarness } from "./harness.mjs";
import { recordFresh } from "./record.mjs";

const empty = { ...overview(MONTH), accounts: [], warnings: [] };
const owner = directory.parties[0];
const withName = {
  ...directory,
  parties: [{ ...owner, aliases: [{ id: 31, pattern: "Иванов Иван" }, { id: 32, pattern: "phone:79001234567" }] }, ...directory.parties.slice(1)],
};

// The calls the guide makes on a fresh data folder, answered by the core itself; `legacy` is the
// registry file an older version left behind, read once when the database is made.
function recordGuide(legacy) {
  const calls = [
    { command: "about", args: {} },
    { command: "overview", args: MONTH },
    { command: "directory", args: {} },
    { command: "banks", args: {} },
  ];
  return recordFresh(calls, TODAY, (data) => {
    if (!legacy) return;
    mkdirSync(join(data, "statement"), { recursive: true });
    writeFileSync(join(data, "statement", "registry.json"), JSON.stringify(legacy));
  });
}

let h;
let fresh;
let ownerless;
before(async () => {
  fresh = recordGuide(null);
  ownerless = recordGuide({ accounts: [] });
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

test("a fresh data folder: the guide asks for the owner's names", async () => {
  assert.ok(fresh.every((r) => "answer" in r), JSON.stringify(fresh));
  const owner = fresh[2].answer.parties.find((p) => p.owner);
  assert.ok(owner && owner.aliases.length === 0);
  const s = await h.open(fresh);
  const { page } = s;
  const step = page.locator('[data-step="1"]');
  await step.getByRole("textbox", { name: "Имя, как в выписке" }).waitFor();
  assert.ok(await step.getByText(`видит метку «${owner.label}»`).isVisible());
  assert.ok(await step.getByRole("button", { name: "Сохранить" }).isDisabled());
  assert.equal(await page.getByText("Загрузка…").count(), 0);
  await s.shot("onboarding-fresh");
  await s.check();
});

test("a registry without an owner: the names fields show, with nothing to store them under", async () => {
  assert.ok(ownerless.every((r) => "answer" in r), JSON.stringify(ownerless));
  assert.deepEqual(ownerless[2].answer.parties, []);
  const s = await h.open(ownerless);
  const { page } = s;
  const step = page.locator('[data-step="1"]');
  await step.getByRole("textbox", { name: "Имя, как в выписке" }).fill("Иванов Иван");
  assert.ok(await step.getByText("В справочнике нет владельца — имена сохранить некуда.").isVisible());
  assert.ok(await step.getByRole("button", { name: "Сохранить" }).isDisabled());
  assert.equal(await page.getByText("Загрузка…").count(), 0);
  assert.ok(await page.getByRole("button", { name: "Войти в Т-Банк" }).isVisible());
  await s.check();
});
