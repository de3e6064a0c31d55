// Fetches a gap's statement through the bank window, waiting for a login when the window needs one.
import { useCallback, useEffect, useRef, useState } from "react";
import { api, subscribe } from "../../core/bridge";
import type { Gap } from "../../core/navigation";
import type { BankView, ImportReply } from "../../core/types";
import { loginNeeded } from "../statements/replies";

export type GapRun =
  | { state: "busy" }
  | { state: "login" }
  | { state: "done"; reply: ImportReply }
  | { state: "error"; error: unknown };

export function gapKey(gap: { account: string; from: string }): string {
  return `${gap.account}|${gap.from}`;
}

export function overlaps(gap: Gap, focus: Gap | undefined): boolean {
  return !!focus && gap.account === focus.account && gap.from <= focus.to && focus.from <= gap.to;
}

export function bankOf(banks: BankView[], account: string): BankView | undefined {
  return banks.find((b) => b.jobs.some((j) => j.account === account));
}

export function useGapRunner(onImported: () => void) {
  const [banks, setBanks] = useState<BankView[]>([]);
  const [runs, setRuns] = useState<Record<string, GapRun>>({});
  const pending = useRef<{ bank: string; gap: Gap } | null>(null);
  const imported = useRef(onImported);
  imported.current = onImported;
  const mark = (gap: Gap, run: GapRun) => setRuns((r) => ({ ...r, [gapKey(gap)]: run }));

  const wait = (bank: string, gap: Gap) => {
    pending.current = { bank, gap };
    mark(gap, { state: "login" });
    api.bankOpen(bank).catch((error) => mark(gap, { state: "error", error }));
  };

  const run = useCallback(async (bank: string, gap: Gap) => {
    mark(gap, { state: "busy" });
    try {
      const reply = await api.bankFetchGap(bank, gap.account, gap.from, gap.to);
      mark(gap, { state: "done", reply });
      if (reply.ok && !reply.known) imported.current();
    } catch (error) {
      if (loginNeeded(error)) wait(bank, gap);
      else mark(gap, { state: "error", error });
    }
  }, []);

  useEffect(() => {
    api.banks().then(setBanks, () => setBanks([]));
    return subscribe("bank-state", (payload) => {
      const event = payload as { id: string; state: BankView["state"] };
      setBanks((list) => list.map((b) => (b.id === event.id ? { ...b, state: event.state } : b)));
      const waiting = pending.current;
      if (!waiting || waiting.bank !== event.id) return;
      if (event.state === "ready") {
        pending.current = null;
        void run(waiting.bank, waiting.gap);
      } else if (event.state === "closed") {
        pending.current = null;
        mark(waiting.gap, { state: "error", error: "окно банка закрыто — вход не выполнен" });
      }
    });
  }, [run]);

  const start = (gap: Gap) => {
    const bank = bankOf(banks, gap.account);
    if (!bank) return;
    if (bank.state === "ready") void run(bank.id, gap);
    else wait(bank.id, gap);
  };

  return { banks, runs, start, bankFor: (account: string) => bankOf(banks, account) };
}
