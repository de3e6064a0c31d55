import { afterEach, expect, test, vi } from "vitest";
import { api, errorText, invokeCommand, subscribe } from "./bridge";

test.each([
  [new Error("Error: база: x"), "база: x"],
  ["Uncaught TypeError: нет поля", "нет поля"],
  [{ message: "  книга операций недоступна " }, "книга операций недоступна"],
  ["", "Неизвестная ошибка"],
  [undefined, "Неизвестная ошибка"],
  [null, "Неизвестная ошибка"],
  ["Error:", "Неизвестная ошибка"],
  [42, "42"],
  ["ошибка: Error: внутри", "ошибка: Error: внутри"],
])("errorText %o", (failure, want) => {
  expect(errorText(failure)).toBe(want);
});

afterEach(() => {
  vi.unstubAllGlobals();
});

function stubBridge() {
  const invoke = vi.fn((_command: string, _args: Record<string, unknown>) => Promise.resolve(null));
  let unlistened = 0;
  let resolveListen: (fn: () => void) => void = () => {};
  const listen = vi.fn(() => new Promise<() => void>((ok) => (resolveListen = ok)));
  vi.stubGlobal("window", { __vrk: { invoke, listen } });
  return { invoke, listen, finish: () => resolveListen(() => unlistened++), unlistened: () => unlistened };
}

test("without the bridge a call rejects with a Russian text", async () => {
  vi.stubGlobal("window", {});
  await expect(invokeCommand("about")).rejects.toThrow(/вне приложения/);
});

test("the API sends the command names and argument keys", async () => {
  const { invoke } = stubBridge();
  await api.setSnapshot("acc", "2026-03-01", "12.50", "");
  await api.deleteSnapshot("acc", "2026-03-02");
  await api.operations({ start: "2026-03-01", end: "2026-03-31", not_code: "salary" });
  await api.adoptPdf("inbox/x.pdf", null, "x.pdf");
  await api.taxYear(2026);
  await api.investToken(null);
  await api.importPdf(new File([new Uint8Array([0, 255, 37])], "a.pdf"));
  expect(invoke.mock.calls).toEqual([
    ["set_snapshot", { account: "acc", dayIso: "2026-03-01", amount: "12.50", note: "" }],
    ["delete_snapshot", { account: "acc", dayIso: "2026-03-02" }],
    ["operations", { query: { start: "2026-03-01", end: "2026-03-31", not_code: "salary" } }],
    ["adopt_pdf", { inbox: "inbox/x.pdf", folder: null, name: "x.pdf" }],
    ["tax_year", { year: 2026 }],
    ["invest_token", { token: null }],
    ["import_pdf", { name: "a.pdf", data: [0, 255, 37] }],
  ]);
  expect(Object.keys(api)).toHaveLength(36);
});

// Every method with the command it sends and the exact argument keys.
const calls: [keyof typeof api, unknown[], string, Record<string, unknown>][] = [
  ["about", [], "about", {}],
  ["updateCheck", [], "update_check", {}],
  ["updateInstall", [], "update_install", {}],
  ["overview", ["s", "e"], "overview", { start: "s", end: "e" }],
  ["analytics", ["s", "e"], "analytics", { start: "s", end: "e" }],
  ["completeness", [], "completeness", {}],
  ["history", ["a", "f", "t"], "history", { account: "a", from: "f", to: "t" }],
  ["operations", [{ start: "s", end: "e" }], "operations", { query: { start: "s", end: "e" } }],
  ["adoptPdf", ["i", "f", "n"], "adopt_pdf", { inbox: "i", folder: "f", name: "n" }],
  ["banks", [], "banks", {}],
  ["bankOpen", ["b"], "bank_open", { id: "b" }],
  ["bankClose", ["b"], "bank_close", { id: "b" }],
  ["bankFetch", ["b"], "bank_fetch", { id: "b" }],
  ["bankFetchGap", ["b", "a", "f", "t"], "bank_fetch_gap", { id: "b", account: "a", from: "f", to: "t" }],
  ["bankAccounts", ["b"], "bank_accounts", { id: "b" }],
  ["bankFetchAccount", ["b", { id: "x" }, "f"], "bank_fetch_account", { id: "b", account: { id: "x" }, from: "f" }],
  ["distribution", [], "distribution", {}],
  ["payPeriods", [], "pay_periods", {}],
  ["editBudget", [{ op: "x" }], "budget_edit", { edit: { op: "x" } }],
  ["directory", [], "directory", {}],
  ["editRegistry", [{ op: "x" }], "registry_edit", { edit: { op: "x" } }],
  ["markSuggest", [7], "mark_suggest", { id: 7 }],
  ["markPreview", ["l", "p"], "mark_preview", { label: "l", pattern: "p" }],
  ["untrackedSuggest", [[1, 2]], "untracked_suggest", { ids: [1, 2] }],
  ["untrackedPreview", ["l", "p"], "untracked_preview", { label: "l", pattern: "p" }],
  ["categoryRulePreview", [3, "p"], "category_rule_preview", { category: 3, pattern: "p" }],
  ["setSnapshot", ["a", "d", "1.00", "n"], "set_snapshot", { account: "a", dayIso: "d", amount: "1.00", note: "n" }],
  ["snapshots", ["a"], "snapshots", { account: "a" }],
  ["deleteSnapshot", ["a", "d"], "delete_snapshot", { account: "a", dayIso: "d" }],
  ["invest", [], "invest", {}],
  ["investToken", ["t"], "invest_token", { token: "t" }],
  ["investSync", [], "invest_sync", {}],
  ["investBond", ["u"], "invest_bond", { uid: "u" }],
  ["taxYear", [2025], "tax_year", { year: 2025 }],
  ["openLink", ["k"], "open_link", { key: "k" }],
];

test("every method but the file upload sends its command with exactly its keys", async () => {
  const { invoke } = stubBridge();
  for (const [method, args] of calls) await (api[method] as (...a: unknown[]) => Promise<unknown>)(...args);
  expect(invoke.mock.calls).toEqual(calls.map(([, , command, sent]) => [command, sent]));
  expect(new Set([...calls.map(([m]) => m), "importPdf"])).toEqual(new Set(Object.keys(api)));
});

test("an early unsubscribe still takes effect once registration completes", async () => {
  const bridge = stubBridge();
  const stop = subscribe("books-changed", () => {});
  stop();
  bridge.finish();
  await Promise.resolve();
  await Promise.resolve();
  expect(bridge.unlistened()).toBe(1);
});
