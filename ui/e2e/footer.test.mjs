// The version footer: a development build without updates, and a released one that checks,
// downloads with progress, installs, and tells what changed since 1.21.0.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { about, call, MONTH, ops, opsPage, overview } from "./fixtures/data.mjs";
import { startHarness } from "./harness.mjs";

const base = [
  call("overview", MONTH, overview(MONTH)),
  call("operations", { query: { ...MONTH, limit: 8 } }, opsPage(42, ops(8))),
];

let h;
before(async () => {
  h = await startHarness();
});
after(async () => h.stop());

test("a development build: разработка, no update button, the history on demand", async () => {
  const s = await h.open([call("about", {}, { ...about, previous_version: "1.21.0" }), ...base]);
  const { page } = s;
  const footer = page.locator("footer[data-slot=version]");
  await footer.getByText("разработка").waitFor();
  assert.equal(await footer.getByRole("button").count(), 1);
  assert.equal(await page.getByRole("dialog").count(), 0);
  await footer.getByRole("button", { name: /Ворнелок 1\.22\.2/ }).click();
  const dialog = page.getByRole("dialog", { name: "История изменений" });
  await dialog.locator('[data-release="1.22.2"]').getByText("установлена").waitFor();
  assert.ok(await dialog.locator('[data-release="1.19.0"]').isVisible());
  await s.shot("dialog-changelog");
  await page.keyboard.press("Escape");
  await page.getByRole("button", { name: "Свернуть боковую панель" }).click();
  await footer.getByRole("button", { name: "Ворнелок 1.22.2 · разработка: история изменений" }).waitFor();
  assert.equal((await s.calls()).filter((c) => c.startsWith("update_")).length, 0);
  await s.check();
});

test("a released build: what's new since 1.21.0, a check, the download's progress and the install", async () => {
  const s = await h.open([
    call("about", {}, { ...about, dev: false, previous_version: "1.21.0" }),
    ...base,
    call("update_check", {}, { version: "1.23.0", notes: "- Новое" }),
    call("update_install", {}, null, { held: true }),
  ]);
  const { page } = s;
  const news = page.getByRole("dialog", { name: "Ворнелок обновился до 1.22.2" });
  await news.waitFor();
  const versions = await news.locator("[data-release]").evaluateAll((e) => e.map((x) => x.dataset.release));
  assert.deepEqual(versions, ["1.22.2", "1.22.1", "1.22.0"]);
  assert.equal(await news.locator("script, [dangerouslySetInnerHTML]").count(), 0);
  await s.shot("dialog-whats-new");
  await news.getByRole("button", { name: "Понятно" }).click();
  await news.waitFor({ state: "detached" });

  const footer = page.locator("footer[data-slot=version]");
  const ready = footer.getByRole("button", { name: "Обновить до 1.23.0: скачать, установить и перезапустить" });
  await ready.waitFor();
  await s.shot("footer-update");
  await ready.click();
  await footer.getByRole("button", { name: "Скачиваю 1.23.0…" }).waitFor();
  await s.emit("update-progress", { downloaded: 0, total: 2000 });
  await footer.getByRole("button", { name: "Скачиваю 1.23.0 — 0%" }).waitFor();
  await s.emit("update-progress", { downloaded: 1000, total: 2000 });
  await footer.getByRole("button", { name: "Скачиваю 1.23.0 — 50%" }).waitFor();
  await s.shot("footer-progress");
  await s.emit("update-progress", { downloaded: 2000, total: 2000 });
  const installing = footer.getByRole("button", { name: "Устанавливаю, Ворнелок перезапустится…" });
  await installing.waitFor();
  assert.equal(await installing.getAttribute("aria-busy"), "true");
  await installing.click();
  await s.emit("check-updates", null);
  const calls = await s.calls();
  assert.equal(calls.filter((c) => c.startsWith("update_check")).length, 1);
  assert.equal(calls.filter((c) => c.startsWith("update_install")).length, 1);
  await s.check();
});

test("a failed check names its error and a click retries; the menu asks again", async () => {
  const s = await h.open([
    call("about", {}, { ...about, dev: false }),
    ...base,
    { command: "update_check", args: {}, error: "обновления не проверены: нет сети" },
    call("update_check", {}, null),
  ]);
  const { page } = s;
  const footer = page.locator("footer[data-slot=version]");
  const failed = footer.getByRole("button", { name: "обновления не проверены: нет сети" });
  await failed.waitFor();
  assert.equal(await page.getByRole("dialog").count(), 0);
  await failed.click();
  await footer.getByRole("button", { name: "Установлена последняя версия — 1.22.2" }).waitFor();
  await s.emit("check-updates", null);
  await page.waitForFunction(() => window.__vrkCalls.filter((c) => c.startsWith("update_check")).length === 3);
  await s.check();
});
