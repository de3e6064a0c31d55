// Answers recorded from the core itself (`vrk call` on a fresh data folder): the real bank
// catalogue of `about`, the core's reply to a file that is no PDF shown by the statements page,
// the update check the footer asks for, and empty analytics and distribution of a fresh book.
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { call, MONTH, ops, opsPage, overview, TODAY } from "./fixtures/data.mjs";
import { OUT, startHarness } from "./harness.mjs";
import { recordFresh } from "./record.mjs";
const notes = { name: "notes.txt", mimeType: "text/plain", buffer: Buffer.from("не выписка") };

let h;
let recording;
before(async () => {
  recording = recordFresh([
    { command: "about", args: {} },
    { command: "import_pdf", args: { name: notes.name, data: [...notes.buffer] } },
    { command: "update_check", args: {} },
    { command: "analytics", args: { start: "2025-04-01", end: TODAY } },
    { command: "distribution", args: {} },
  ], TODAY);
  h = await startHarness();
  writeFileSync(join(OUT, "..", "recorded-statements.json"), JSON.stringify(recording, null, 2) + "\n");
});
after(async () => h?.stop());

test("the statements page over recorded answers", async () => {
  const data = recording.filter((r) => r.command !== "update_check");
  assert.ok(data.every((r) => "answer" in r), JSON.stringify(recording));
  const s = await h.open([
    ...recording,
    call("overview", MONTH, overview(MONTH)),
    call("operations", { query: { ...MONTH, limit: 8 } }, opsPage(42, ops(8))),
    call("banks", {}, []),
  ]);
  const { page } = s;
  await page.getByText("Требует внимания · 3").waitFor();
  await page.getByRole("navigation", { name: "Разделы" }).getByRole("button", { name: "Выписки" }).click();
  await page.getByRole("button", { name: "Какой документ заказать в вашем банке" }).click();
  assert.ok(await page.getByText("«Выписка по счёту дебетовой карты» в СберБанк Онлайн").isVisible());
  await page.locator("input[type=file]").setInputFiles(notes);
  const row = page.locator('[data-reply="notes.txt"]');
  await row.getByText("ошибка").waitFor();
  const reply = recording[1].answer;
  assert.equal(reply.ok, false);
  assert.ok(await row.getByText(reply.message).isVisible());
  await s.shot("statements-recorded");
  await s.check();
});

test("analytics and distribution of a fresh book", async () => {
  const s = await h.open([
    ...recording,
    call("overview", MONTH, overview(MONTH)),
    call("operations", { query: { ...MONTH, limit: 8 } }, opsPage(42, ops(8))),
  ]);
  const { page } = s;
  const nav = page.getByRole("navigation", { name: "Разделы" });
  await page.getByText("Требует внимания · 3").waitFor();
  await nav.getByRole("button", { name: "Аналитика" }).click();
  await page.locator("[data-card=months]").getByText("среднее за 1 полн. мес.").waitFor();
  assert.ok(await page.getByText("Счетов с остатками пока нет — загрузите выписки").isVisible());
  assert.ok(await page.getByText("Нет операций за период").isVisible());
  assert.equal(await page.locator("[data-card=category-detail]").count(), 0);
  await nav.getByRole("button", { name: "Распределение" }).click();
  await page.getByText("Здесь будет план распределения зарплаты").waitFor();
  await s.shot("recorded-distribution");
  await s.check();
});
