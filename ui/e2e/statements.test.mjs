// The statements page: three PDFs with an unknown contract in the middle, the latest imports,
// a fetch with one failure, and a bank that asks for a login and then works by itself.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { about, accounts, call, MONTH, ops, opsPage, overview } from "./fixtures/data.mjs";
import { startHarness } from "./harness.mjs";

const files = ["march.pdf", "new.pdf", "april.pdf"].map((name, i) => ({
  name,
  mimeType: "application/pdf",
  buffer: Buffer.from(`%PDF-${i}`),
}));
const bytes = (i) => [...Buffer.from(`%PDF-${i}`)];

function reply(file, extra = {}) {
  return { file, ok: true, message: "", account: "t-bank-black", added: 0, replaced: 0, known: false, snapshot: null, inbox: null, unknown: null, ...extra };
}

const unknown = {
  bank: "t-bank", bank_name: "Т-Банк", tail: "7788", kind: "накопительный", currency: "RUB",
  period_from: "2026-01-01", period_to: "2026-03-15",
};

function statement(i) {
  const m = String(i + 1).padStart(2, "0");
  return { from: `2025-${m}-01`, to: `2025-${m}-28`, created: null, file: null, name: `statement_${m}.pdf`, imported: `2026-03-${String(10 + i).padStart(2, "0")} 10:0${i}:00`, opening: null, closing: null };
}

function withStatements() {
  const o = overview(MONTH);
  o.accounts = accounts.map((a, i) => (i === 0 ? { ...a, statements: [0, 1, 2, 3].map(statement) } : i === 1 ? { ...a, statements: [4, 5].map(statement) } : a));
  return o;
}

const tbank = (state, jobs = []) => ({ id: "t-bank", title: "Т-Банк", state, jobs, skipped: [] });
const jobs = [
  { account: "t-bank-black", name: "Black", from: "2026-03-06", to: "2026-03-20" },
  { account: "t-bank-save", name: "Накопительный", from: "2026-03-04", to: "2026-03-20" },
];

function base(extra) {
  return [
    call("about", {}, about),
    call("overview", MONTH, withStatements()),
    call("operations", { query: { ...MONTH, limit: 8 } }, opsPage(42, ops(8))),
    ...extra,
  ];
}

let h;
before(async () => {
  h = await startHarness();
});
after(async () => h.stop());

async function openStatements(recording) {
  const s = await h.open(recording);
  await s.page.getByText("Требует внимания · 3").waitFor();
  await s.page.getByRole("navigation", { name: "Разделы" }).getByRole("button", { name: "Выписки" }).click();
  await s.page.getByRole("heading", { name: "Выписки" }).waitFor();
  return s;
}

test("three PDFs in order; the unknown contract is adopted after the third", async () => {
  const s = await openStatements(
    base([
      call("banks", {}, []),
      call("import_pdf", { name: "march.pdf", data: bytes(0) }, reply("march.pdf", { added: 12, snapshot: "2026-03-05" })),
      call("import_pdf", { name: "new.pdf", data: bytes(1) }, reply("new.pdf", { ok: false, account: null, inbox: "inbox/new.pdf", unknown }), { held: true }),
      call("import_pdf", { name: "april.pdf", data: bytes(2) }, reply("april.pdf", { known: true })),
      call("adopt_pdf", { inbox: "inbox/new.pdf", folder: "t-bank-black", name: "" }, reply("statement_7788.pdf", { added: 40 })),
    ]),
  );
  const { page } = s;
  assert.ok(await page.getByText("6 выписок · 5 счетов").isVisible());
  await page.locator("input[type=file]").setInputFiles(files);
  // The second file answers late: the third is not sent before it.
  await page.waitForFunction(() => window.__vrkCalls.some((c) => c.includes('"name":"new.pdf"')));
  const rows = page.locator("[data-reply]");
  await rows.first().waitFor();
  assert.deepEqual(await rows.evaluateAll((list) => list.map((r) => r.getAttribute("data-reply"))), ["march.pdf"]);
  assert.ok(!(await s.calls()).some((c) => c.includes('"name":"april.pdf"')));
  await s.release("import_pdf");
  const dialog = page.getByRole("dialog", { name: "Новый договор" });
  await dialog.waitFor();
  assert.deepEqual(await rows.evaluateAll((list) => list.map((r) => r.getAttribute("data-reply"))), ["march.pdf", "new.pdf", "april.pdf"]);
  assert.ok(await page.getByText("+12 операций, остаток на 05.03.2026").isVisible());
  assert.ok(await page.getByText("Т-Банк, договор …7788 не в справочнике").isVisible());
  assert.ok(await page.getByText("уже загружена").isVisible());
  assert.ok(await dialog.getByText("Т-Банк, накопительный …7788, RUB, 01.01.2026–15.03.2026. Такого договора нет в справочнике.").isVisible());
  await s.shot("dialog-new-contract");
  await dialog.getByRole("button", { name: "Завести и загрузить" }).click();
  await dialog.waitFor({ state: "detached" });
  const adopted = page.locator('[data-reply="new.pdf"]');
  await adopted.getByText("загружена", { exact: true }).waitFor();
  assert.ok(await adopted.getByText("+40 операций").isVisible());
  await s.check();
});

test("six statements: five rows, then all", async () => {
  const s = await openStatements(base([call("banks", {}, [])]));
  const card = s.page.locator("[data-card=latest-imports]");
  await card.getByRole("button", { name: "Показать все · 6 выписок" }).waitFor();
  assert.equal(await card.locator("tbody tr").count(), 5);
  assert.equal(await card.locator("tbody tr").first().locator("td").first().innerText(), "statement_06.pdf");
  await s.shot("statements");
  await card.getByRole("button", { name: "Показать все · 6 выписок" }).click();
  assert.equal(await card.locator("tbody tr").count(), 6);
  await s.check();
});

test("a fetch with one failure offers Повторить", async () => {
  const s = await openStatements(
    base([
      call("banks", {}, [tbank("ready", jobs)]),
      call("bank_fetch", { id: "t-bank" }, [
        reply("Black", { added: 3 }),
        reply("Накопительный", { ok: false, message: "банк не ответил", account: null }),
      ]),
    ]),
  );
  const { page } = s;
  await page.getByText("Следующая выписка — с 06.03.2026: Black · Следующая выписка — с 04.03.2026: Накопительный").waitFor();
  await page.getByRole("button", { name: "Обновить выписки" }).click();
  await page.getByText(/^Обновлено 1 счёт · \+3 операции · в \d\d:\d\d$/).waitFor();
  assert.ok(await page.getByText("банк не ответил").isVisible());
  assert.ok(await page.getByRole("button", { name: "Повторить" }).isVisible());
  await s.shot("statements-fetch");
  await s.check();
});

test("a login needed: the bank window opens, and after the login fetch and find run by themselves", async () => {
  const s = await openStatements(
    base([
      // The card's list, the row's first reading, two readings after the refused fetch, then ready.
      call("banks", {}, [tbank("ready", jobs)]),
      call("banks", {}, [tbank("ready", jobs)]),
      { command: "bank_fetch", args: { id: "t-bank" }, error: "войдите в банк" },
      call("bank_open", { id: "t-bank" }, null),
      call("banks", {}, [tbank("login", jobs)]),
      call("banks", {}, [tbank("login", jobs)]),
      call("banks", {}, [tbank("ready", jobs)]),
      call("bank_fetch", { id: "t-bank" }, [reply("Black", { added: 2 }), reply("Накопительный", { added: 1 })]),
      call("bank_accounts", { id: "t-bank" }, [{ id: "8800000012345678", name: "Копилка", kind: "Saving", currency: "RUB" }]),
    ]),
  );
  const { page } = s;
  await page.getByRole("button", { name: "Обновить выписки" }).click();
  await page.getByText("Войдите в окне банка — после входа выписки загрузятся сами").waitFor();
  assert.ok((await s.calls()).includes('bank_open {"id":"t-bank"}'));
  await s.emit("bank-state", { id: "t-bank", state: "ready" });
  await page.getByText(/^Обновлено 2 счёта · \+3 операции · в /).waitFor();
  await page.getByText("Новые счета в банке: 1 — у каждого выберите период первой выписки").waitFor();
  assert.ok(await page.getByText("накопительный · RUB · …5678").isVisible());
  assert.equal(await page.getByRole("textbox", { name: "Название счёта" }).inputValue(), "Копилка");
  await s.shot("statements-found");
  await s.check();
});
