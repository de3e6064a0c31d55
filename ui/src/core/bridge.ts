// The one place that talks to the desktop shell's bridge (`window.__vrk`): command calls, event
// subscriptions, the API object with one method per command, and the text shown for any failure.
import type {
  About, Analytics, BankAccount, BankView, BondDetail, BudgetEdit, CategoryEffect, Completeness,
  Directory, Distribution, Edit, ImportReply, InvestView, MarkPreview, MarkSuggestion, OpsPage,
  OpsQuery, Overview, PayPeriodView, Point, SnapshotView, TaxYearView, UntrackedPreview, UpdateInfo,
} from "./types";

type Unlisten = () => void;

interface Bridge {
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Unlisten | Promise<Unlisten>;
}

declare global {
  interface Window {
    __vrk?: Bridge;
  }
}

const NO_BRIDGE = "окно открыто вне приложения Ворнелок — команды недоступны";

export function invokeCommand<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  const bridge = window.__vrk;
  if (!bridge) return Promise.reject(new Error(NO_BRIDGE));
  return bridge.invoke(command, args) as Promise<T>;
}

export function errorText(failure: unknown): string {
  let text: string;
  if (failure instanceof Error) text = failure.message;
  else if (typeof failure === "string") text = failure;
  else if (failure && typeof failure === "object" && typeof (failure as { message?: unknown }).message === "string") {
    text = (failure as { message: string }).message;
  } else text = failure == null ? "" : String(failure);
  text = text.replace(/^(?:Uncaught\s+)?(?:[A-Z][A-Za-z]*)?Error:\s*/, "").trim();
  return text || "Неизвестная ошибка";
}

// Registers the handler; the returned function unsubscribes, also before registration completes.
export function subscribe(event: string, handler: (payload: unknown) => void): Unlisten {
  const bridge = window.__vrk;
  if (!bridge) return () => {};
  let done = false;
  let unlisten: Unlisten | null = null;
  Promise.resolve(bridge.listen(event, handler)).then(
    (fn) => {
      if (done) fn();
      else unlisten = fn;
    },
    () => {},
  );
  return () => {
    done = true;
    unlisten?.();
    unlisten = null;
  };
}

// The file's bytes as small integers, sent with the file's own name only.
async function fileBytes(file: File): Promise<number[]> {
  return Array.from(new Uint8Array(await file.arrayBuffer()));
}

export const api = {
  about: () => invokeCommand<About>("about"),
  updateCheck: () => invokeCommand<UpdateInfo | null>("update_check"),
  updateInstall: () => invokeCommand<null>("update_install"),
  overview: (start: string, end: string) => invokeCommand<Overview>("overview", { start, end }),
  analytics: (start: string, end: string) => invokeCommand<Analytics>("analytics", { start, end }),
  completeness: () => invokeCommand<Completeness>("completeness"),
  history: (account: string, from: string, to: string) => invokeCommand<Point[]>("history", { account, from, to }),
  operations: (query: OpsQuery) => invokeCommand<OpsPage>("operations", { query }),
  importPdf: async (file: File) =>
    invokeCommand<ImportReply>("import_pdf", { name: file.name, data: await fileBytes(file) }),
  adoptPdf: (inbox: string, folder: string | null, name: string) =>
    invokeCommand<ImportReply>("adopt_pdf", { inbox, folder, name }),
  banks: () => invokeCommand<BankView[]>("banks"),
  bankOpen: (id: string) => invokeCommand<null>("bank_open", { id }),
  bankClose: (id: string) => invokeCommand<null>("bank_close", { id }),
  bankFetch: (id: string) => invokeCommand<ImportReply[]>("bank_fetch", { id }),
  bankFetchGap: (id: string, account: string, from: string, to: string) =>
    invokeCommand<ImportReply>("bank_fetch_gap", { id, account, from, to }),
  bankAccounts: (id: string) => invokeCommand<BankAccount[]>("bank_accounts", { id }),
  bankFetchAccount: (id: string, account: BankAccount, from: string) =>
    invokeCommand<ImportReply>("bank_fetch_account", { id, account, from }),
  distribution: () => invokeCommand<Distribution>("distribution"),
  payPeriods: () => invokeCommand<PayPeriodView[]>("pay_periods"),
  editBudget: (edit: BudgetEdit) => invokeCommand<null>("budget_edit", { edit }),
  directory: () => invokeCommand<Directory>("directory"),
  editRegistry: (edit: Edit) => invokeCommand<Edit | null>("registry_edit", { edit }),
  markSuggest: (id: number) => invokeCommand<MarkSuggestion[]>("mark_suggest", { id }),
  markPreview: (label: string, pattern: string) => invokeCommand<MarkPreview>("mark_preview", { label, pattern }),
  untrackedSuggest: (ids: number[]) => invokeCommand<MarkSuggestion[]>("untracked_suggest", { ids }),
  untrackedPreview: (label: string, pattern: string) =>
    invokeCommand<UntrackedPreview>("untracked_preview", { label, pattern }),
  categoryRulePreview: (category: number, pattern: string) =>
    invokeCommand<CategoryEffect>("category_rule_preview", { category, pattern }),
  setSnapshot: (account: string, day: string, amount: string, note: string) =>
    invokeCommand<null>("set_snapshot", { account, dayIso: day, amount, note }),
  snapshots: (account: string) => invokeCommand<SnapshotView[]>("snapshots", { account }),
  deleteSnapshot: (account: string, day: string) => invokeCommand<null>("delete_snapshot", { account, dayIso: day }),
  invest: () => invokeCommand<InvestView>("invest"),
  investToken: (token: string | null) => invokeCommand<null>("invest_token", { token }),
  investSync: () => invokeCommand<string>("invest_sync"),
  investBond: (uid: string) => invokeCommand<BondDetail>("invest_bond", { uid }),
  taxYear: (year: number) => invokeCommand<TaxYearView>("tax_year", { year }),
  openLink: (key: string) => invokeCommand<null>("open_link", { key }),
};

export type Api = typeof api;
