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

test("an early unsubscribe still takes effect once registration completes", async () => {
  const bridge = stubBridge();
  const stop = subscribe("books-changed", () => {});
  stop();
  bridge.finish();
  await Promise.resolve();
  await Promise.resolve();
  expect(bridge.unlistened()).toBe(1);
});
