// One web bank's session: its plan, fetches, found accounts, and the run after a login.
import { useCallback, useEffect, useRef, useState } from "react";
import { api, subscribe } from "../../core/bridge";
import type { BankAccount, BankView, ImportReply } from "../../core/types";
import { loginNeeded } from "./replies";

export interface FetchRunData {
  replies: ImportReply[];
  at: string;
}

function clock(): string {
  const now = new Date();
  return `${String(now.getHours()).padStart(2, "0")}:${String(now.getMinutes()).padStart(2, "0")}`;
}

export function useWebBank(id: string, onImported: () => void) {
  const [bank, setBank] = useState<BankView | null>(null);
  const [error, setError] = useState<unknown>(null);
  const [busy, setBusy] = useState<"fetch" | "find" | null>(null);
  const [run, setRun] = useState<FetchRunData | null>(null);
  const [found, setFound] = useState<BankAccount[] | null>(null);
  const [added, setAdded] = useState<string[]>([]);
  const imported = useRef(onImported);
  imported.current = onImported;
  const afterLogin = useRef(false);

  const reload = useCallback(async () => {
    const entry = (await api.banks()).find((b) => b.id === id) ?? null;
    setBank(entry);
    return entry;
  }, [id]);

  // A failure that means "log in first" opens the bank window; the login then resumes the work.
  const fail = useCallback(
    async (failure: unknown) => {
      setError(failure);
      if (loginNeeded(failure)) {
        await api.bankOpen(id).catch(setError);
        await reload().catch(setError);
      }
    },
    [id, reload],
  );

  const fetch = useCallback(async () => {
    setBusy("fetch");
    setError(null);
    try {
      const replies = await api.bankFetch(id);
      setRun({ replies, at: clock() });
      if (replies.some((r) => r.ok && !r.known)) imported.current();
    } catch (failure) {
      await fail(failure);
    } finally {
      setBusy(null);
      await reload().catch(setError);
    }
  }, [id, fail, reload]);

  const find = useCallback(async () => {
    setBusy("find");
    setError(null);
    try {
      setFound(await api.bankAccounts(id));
      setAdded([]);
    } catch (failure) {
      await fail(failure);
    } finally {
      setBusy(null);
    }
  }, [id, fail]);

  const loggedIn = useCallback(async () => {
    if (afterLogin.current) return;
    afterLogin.current = true;
    try {
      const entry = await reload();
      if (entry && entry.jobs.length) await fetch();
      await find();
    } catch (failure) {
      setError(failure);
    } finally {
      afterLogin.current = false;
    }
  }, [reload, fetch, find]);

  useEffect(() => {
    reload().catch(setError);
    return subscribe("bank-state", (payload) => {
      const event = payload as { id: string; state: BankView["state"] };
      if (event?.id !== id) return;
      setBank((b) => (b ? { ...b, state: event.state } : b));
      if (event.state === "ready") void loggedIn();
      if (event.state === "closed") setFound(null);
    });
  }, [id, reload, loggedIn]);

  const connect = async () => {
    setError(null);
    await api.bankOpen(id).catch(setError);
    await reload().catch(setError);
  };

  const disconnect = async () => {
    await api.bankClose(id).catch(setError);
    setFound(null);
    await reload().catch(setError);
  };

  const left = (found ?? []).filter((a) => !added.includes(a.id));
  return {
    bank,
    error,
    busy,
    run,
    found,
    left,
    added,
    markAdded: (account: string) => setAdded((list) => [...list, account]),
    fetch,
    find,
    connect,
    disconnect,
    reload,
  };
}
