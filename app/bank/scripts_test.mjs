// The bank page scripts in Node, evaluated as the runner evaluates them in the bank window: the
// script text called as an expression in the page's global, then the poll texts read again and
// again. fetch, performance and timers are stubs on a virtual clock, so the bank's pauses and
// retries run instantly and their moments can be checked to the millisecond.
import { test } from "node:test";
import assert from "node:assert/strict";
import vm from "node:vm";
import { readFileSync } from "node:fs";

const text = (name) => readFileSync(new URL(`./${name}.js`, import.meta.url), "utf8").trim();
const STATEMENT = text("statement");
const ACCOUNTS = text("accounts");
const STATEMENT_POLL = text("statement_poll");
const ACCOUNTS_POLL = text("accounts_poll");

const API = "/api/supreme/cx-evolution-api/v3/documents/";
const PDF = new Uint8Array([...Buffer.from("%PDF-1.7\n"), 0xff, 0x00, 0x80]);
const EXTENSION = "11111111-2222-3333-4444-555555555555";
const DOCUMENT = "AAAAAAAA-bbbb-cccc-dddd-eeeeeeeeeeee";
const NO_LOGIN = "нет входа в Т-Банк — войдите в окне банка";

const answer = (status, body) => ({
  status,
  json: async () => (typeof body === "string" ? JSON.parse(body) : body),
  arrayBuffer: async () => (body instanceof Uint8Array ? body : new TextEncoder().encode(String(body))).slice().buffer,
});

// A bank page: `route(path, request)` answers each fetch (a Response-like object, or null for
// no answer); every request is noted with the moment it was sent.
class Page {
  constructor(route, resources = []) {
    this.now = 0;
    this.timers = [];
    this.requests = [];
    this.resources = resources;
    const page = this;
    this.context = vm.createContext({
      setTimeout: (work, ms) => page.timers.push({ at: page.now + (ms ?? 0), work }),
      fetch: async (url, options) => {
        page.requests.push({ url, options: JSON.parse(JSON.stringify(options ?? {})), at: page.now });
        const got = route(url.startsWith(API) ? url.slice(API.length) : url, page.requests.length);
        if (got === null) throw new TypeError("Load failed");
        return got;
      },
      performance: {
        getEntriesByType: (type) => (type === "resource" ? page.resources.map((name) => ({ name })) : []),
      },
      btoa,
      TextEncoder,
    });
    this.context.window = this.context;
  }

  evaluate(script) {
    return vm.runInContext(script, this.context);
  }

  async settle() {
    for (let i = 0; i < 3; i++) await new Promise((resolve) => setImmediate(resolve));
  }

  // Moves the clock on by `ms`, firing the timers that fall due in order.
  async advance(ms) {
    const end = this.now + ms;
    for (;;) {
      await this.settle();
      this.timers.sort((a, b) => a.at - b.at);
      if (!this.timers.length || this.timers[0].at > end) break;
      const timer = this.timers.shift();
      this.now = timer.at;
      timer.work();
    }
    this.now = end;
    await this.settle();
  }

  // The statement run as the runner drives it: start, then a poll every 700 ms until done.
  async fetchStatements(jobs) {
    const keyed = jobs.map((job, key) => ({ key, id: "5012345678", from: "2024-03-01", to: "2024-03-31", ...job }));
    assert.equal(this.evaluate(`(${STATEMENT})(${JSON.stringify(keyed)})`), true);
    const results = [];
    for (let polls = 0; polls < 2000; polls++) {
      await this.advance(700);
      const poll = JSON.parse(JSON.stringify(this.evaluate(STATEMENT_POLL)));
      if (poll.result) results.push({ ...poll.result, at: this.now });
      if (poll.done) return { results, error: poll.error };
    }
    throw new Error("the script never finished");
  }

  async queryAccounts() {
    assert.equal(this.evaluate(`(${ACCOUNTS})()`), true);
    for (let polls = 0; polls < 200; polls++) {
      await this.advance(400);
      const poll = JSON.parse(JSON.stringify(this.evaluate(ACCOUNTS_POLL)));
      if (poll.done) return poll;
    }
    throw new Error("the script never finished");
  }

  sent(name) {
    return this.requests.filter((request) => request.url.startsWith(API + name));
  }
}

// The bank that answers every request well, unless `override(name, nth)` answers first.
const bank = (override = () => undefined) => {
  const seen = {};
  return (path) => {
    const name = path.split(/[?/]/)[0];
    seen[name] = (seen[name] ?? 0) + 1;
    const special = override(name, seen[name], path);
    if (special !== undefined) return special;
    switch (name) {
      case "get-available-balance":
        return answer(200, { balance: 8500.5 });
      case "generate-document":
        return answer(200, { extensionId: EXTENSION, documentId: "unused" });
      case "get-document-preview-and-name":
        return answer(200, { documentId: DOCUMENT });
      case "get-document-file":
        return answer(200, PDF);
      default:
        return answer(404, {});
    }
  };
};

// A request parameter back from its wire form: percent-encoding, base64, UTF-8, JSON.
const param = (url, name) => {
  const value = new URL(url, "https://bank.test").searchParams.get(name);
  return JSON.parse(Buffer.from(value, "base64").toString("utf8"));
};

test("a statement arrives as base64 of the PDF, with the balance of its last day", async () => {
  const page = new Page(bank());
  const run = await page.fetchStatements([{ id: "5012345678", from: "2024-03-01", to: "2024-03-31" }]);
  assert.deepEqual(run.results.map(({ key, ok, data }) => ({ key, ok, data })), [
    { key: 0, ok: true, data: Buffer.from(PDF).toString("base64") },
  ]);
  assert.equal(run.error, null);
  const [balance] = page.sent("get-available-balance");
  assert.equal(balance.url, `${API}get-available-balance?accountId=5012345678&date=2024-03-31`);
  assert.deepEqual(balance.options.headers, {
    "x-app-name": "supreme",
    "x-app-version": "1.0.0",
    "x-platform": "web",
    "content-type": "application/json",
  });
  assert.equal(balance.options.credentials, "include");

  const [order] = page.sent("generate-document");
  const keys = [...new URL(order.url, "https://bank.test").searchParams.keys()];
  assert.deepEqual(keys, ["docParameters", "tecmParameters", "template", "extensionInfo"]);
  assert.deepEqual(param(order.url, "docParameters"), [
    { name: "ACCOUNT_NUMBER", value: ["5012345678"] },
    { name: "FLAG_STAMP", value: ["true"] },
    { name: "FLAG_PD", value: ["false"] },
    { name: "FLAG_RA", value: ["false"] },
    { name: "DOCUMENT_LANGUAGE", value: ["Русский"] },
    { name: "START_DATE", value: ["2024-03-01"] },
    { name: "END_DATE", value: ["2024-03-31"] },
    { name: "OTB", value: ["true"] },
    { name: "DATE_OTB_DDS", value: ["2024-03-31"] },
    { name: "ACCOUNT_OTB", value: ["8500.5"] },
  ]);
  assert.deepEqual(param(order.url, "tecmParameters"), {
    documentName: "funds_movement.pdf",
    documentType: "Справка о движении денежных средств",
    properties: [],
  });
  assert.ok(order.url.includes("&template=%2Freports%2FIB%2Fmovement_funds&"));
  assert.deepEqual(param(order.url, "extensionInfo"), {
    accountNumber: "5012345678",
    taskType: "DOCUMENT_REQUEST",
    documentType: "movement_funds",
    language: "b577abdb-c75d-4abd-89c1-872b4b5ca0e2",
    flagStamp: "true",
    dateFrom: "2024-03-01",
    dateTo: "2024-03-31",
  });
  assert.equal(page.sent("get-document-preview-and-name")[0].url, `${API}get-document-preview-and-name?extensionId=${EXTENSION}`);
  assert.equal(page.sent("get-document-file")[0].url, `${API}get-document-file/${DOCUMENT}.pdf`);
});

test("four 503 answers to the order fail the job after pauses of 3, 8 and 15 s", async () => {
  const page = new Page(bank((name) => {
    if (name === "get-available-balance") return answer(500, {});
    if (name === "generate-document") return answer(503, {});
  }));
  const run = await page.fetchStatements([{}]);
  assert.deepEqual(run.results.map(({ ok, error }) => ({ ok, error })), [
    {
      ok: false,
      error: "generate-document: банк не успел ответить (503) — попробуйте позже (попытки: 503, 503, 503, 503) · без остатка",
    },
  ]);
  const first = page.sent("generate-document")[0].at;
  assert.deepEqual(page.sent("generate-document").map((request) => request.at - first), [0, 3000, 11000, 26000]);
  assert.equal(param(page.sent("generate-document")[0].url, "docParameters").at(-1).name, "OTB");
  assert.deepEqual(param(page.sent("generate-document")[0].url, "docParameters").at(-1).value, ["false"]);
});

test("three temporary failures and then success: the job succeeds", async () => {
  const page = new Page(bank((name, nth) => {
    if (name === "generate-document" && nth === 1) return null;
    if (name === "generate-document" && nth <= 3) return answer(nth === 2 ? 429 : 504, {});
  }));
  const run = await page.fetchStatements([{}]);
  assert.equal(run.results[0].ok, true);
  assert.equal(page.sent("generate-document").length, 4);
});

test("failures of single requests and of the bank's answers", async () => {
  const cases = [
    {
      why: "404 at the first preview: no attempt list",
      override: (name) => (name === "get-document-preview-and-name" ? answer(404, {}) : undefined),
      error: "get-document-preview-and-name: ответ 404",
    },
    {
      why: "a 500 after a 502 names both attempts",
      override: (name, nth) =>
        name === "get-document-file" ? answer(nth === 1 ? 502 : 500, {}) : undefined,
      error: "get-document-file: ответ 500 (попытки: 502, 500)",
    },
    {
      why: "no answer at all, four times",
      override: (name) => (name === "get-document-preview-and-name" ? null : undefined),
      error: "get-document-preview-and-name: нет ответа банка (попытки: нет ответа, нет ответа, нет ответа, нет ответа)",
    },
    {
      why: "401 on the balance ends the job",
      override: (name) => (name === "get-available-balance" ? answer(401, {}) : undefined),
      error: NO_LOGIN,
    },
    {
      why: "403 on the file",
      override: (name) => (name === "get-document-file" ? answer(403, {}) : undefined),
      error: NO_LOGIN,
    },
    {
      why: "an order with a balance that fails says so",
      override: (name) => (name === "generate-document" ? answer(400, {}) : undefined),
      error: "generate-document: ответ 400 · с остатком",
    },
    {
      why: "no order number",
      override: (name) => (name === "generate-document" ? answer(200, { extensionId: "pending" }) : undefined),
      error: "банк не вернул номер справки",
    },
    {
      why: "no document number",
      override: (name) => (name === "get-document-preview-and-name" ? answer(200, {}) : undefined),
      error: "банк не вернул номер документа",
    },
    {
      why: "an HTML page for the file",
      override: (name) => (name === "get-document-file" ? answer(200, "<html>вход</html>") : undefined),
      error: "банк вернул не PDF",
    },
  ];
  for (const { why, override, error } of cases) {
    const page = new Page(bank(override));
    const run = await page.fetchStatements([{}]);
    assert.deepEqual(run.results.map((result) => result.error), [error], why);
    assert.equal(run.error, null, why);
  }
});

test("a balance that is not a finite number is none", async () => {
  for (const balance of [null, "8500", Number.POSITIVE_INFINITY, undefined]) {
    const page = new Page(bank((name) => (name === "get-available-balance" ? answer(200, { balance }) : undefined)));
    await page.fetchStatements([{}]);
    const parameters = param(page.sent("generate-document")[0].url, "docParameters");
    assert.deepEqual(parameters.at(-1), { name: "OTB", value: ["false"] }, String(balance));
  }
});

test("jobs run in order, 1.5 s apart, and a failed one does not stop the next", async () => {
  const page = new Page(bank((name, nth) => (name === "get-document-file" && nth === 1 ? answer(200, "<html/>") : undefined)));
  const run = await page.fetchStatements([{ id: "111111" }, { id: "222222" }]);
  assert.deepEqual(run.results.map(({ key, ok }) => ({ key, ok })), [
    { key: 0, ok: false },
    { key: 1, ok: true },
  ]);
  const balances = page.sent("get-available-balance");
  const firstDone = page.sent("get-document-file")[0].at;
  assert.equal(balances[1].at - firstDone, 1500);
  assert.ok(balances[1].url.includes("accountId=222222"));
});

test("the statement poll takes one result per call and is done only after the last", async () => {
  const page = new Page(bank());
  page.evaluate(`(${STATEMENT})(${JSON.stringify([{ key: 0, id: "1", from: "a", to: "b" }])})`);
  page.context.__vornelok.results.push({ key: 7 }, { key: 8 });
  page.context.__vornelok.done = true;
  const polls = [1, 2, 3].map(() => JSON.parse(JSON.stringify(page.evaluate(STATEMENT_POLL))));
  assert.deepEqual(polls, [
    { done: false, result: { key: 7 }, error: null },
    { done: false, result: { key: 8 }, error: null },
    { done: true, result: null, error: null },
  ]);
  page.evaluate("delete window.__vornelok");
  assert.equal(page.evaluate(STATEMENT_POLL), null);
  assert.equal(page.evaluate(ACCOUNTS_POLL), null);
});

test("zero jobs: the script is done at once", async () => {
  const page = new Page(bank());
  const run = await page.fetchStatements([]);
  assert.deepEqual(run, { results: [], error: null });
  assert.equal(page.requests.length, 0);
});

const LIST = "https://www.tbank.ru/api/common/v1/accounts_light_ib?sessionid=abc&wuid=1";

test("the accounts script lists open current and savings accounts", async () => {
  const payload = [
    { id: 5012345678, name: "Black", accountType: "Current", status: "NORM", currency: { name: "RUB" } },
    { id: "5099", accountType: "Saving", status: "NORM", moneyAmount: { currency: { name: "USD" } } },
    { id: "5100", name: "Closed", accountType: "Current", status: "CLOSED", currency: { name: "RUB" } },
    { id: "5101", name: "Credit", accountType: "Credit", status: "NORM" },
    { id: "5102", name: "Plain", accountType: "Saving", status: "NORM" },
  ];
  const page = new Page((url) => (url === LIST ? answer(200, { resultCode: "OK", payload }) : answer(404, {})), [
    "https://www.tbank.ru/static/app.js",
    LIST,
  ]);
  const poll = await page.queryAccounts();
  assert.deepEqual(poll, {
    done: true,
    value: [
      { id: "5012345678", name: "Black", kind: "Current", currency: "RUB" },
      { id: "5099", name: "", kind: "Saving", currency: "USD" },
      { id: "5102", name: "Plain", kind: "Saving", currency: "" },
    ],
    error: null,
  });
  assert.deepEqual(page.requests.map((request) => [request.url, request.options]), [[LIST, { credentials: "include" }]]);
});

test("the accounts script waits for the main page's list, and fails as the bank says", async () => {
  const late = new Page(() => answer(200, { resultCode: "OK" }));
  const started = late.queryAccounts();
  await late.advance(0);
  late.timers.push({ at: 19500, work: () => late.resources.push(LIST) });
  const found = await started;
  assert.deepEqual(found, { done: true, value: [], error: null });
  assert.equal(late.requests[0].at, 19500);

  const cases = [
    { resources: [], route: () => answer(200, {}), error: "главная страница банка не загрузила список счетов — войдите заново" },
    { resources: [LIST], route: () => answer(401, {}), error: NO_LOGIN },
    { resources: [LIST], route: () => answer(200, { resultCode: "INSUFFICIENT_PRIVILEGES" }), error: "Т-Банк не отдал список счетов: INSUFFICIENT_PRIVILEGES" },
  ];
  for (const { resources, route, error } of cases) {
    const page = new Page(route, resources);
    const poll = await page.queryAccounts();
    assert.deepEqual(poll, { done: true, value: null, error });
    if (!resources.length) assert.ok(page.now >= 20000 && page.now < 21000, String(page.now));
  }
});
