// The shared period, its overview, and the data-change counter every page reloads on.
import { createContext, useCallback, useContext, useEffect, useMemo, useState, type ReactNode } from "react";
import { api, subscribe } from "./bridge";
import { isoDay } from "./format";
import { useData } from "./hooks";
import { periodOf, type Period } from "./period";
import type { AccountView, Overview } from "./types";

interface Books {
  today: string;
  period: Period;
  setPeriod: (period: Period) => void;
  overview: Overview | undefined;
  error: unknown;
  loading: boolean;
  version: number;
  changed: () => void;
  account: (id: string) => AccountView | undefined;
}

const BooksContext = createContext<Books | null>(null);

export function BooksProvider({ children }: { children: ReactNode }) {
  const [localToday] = useState(() => isoDay(new Date()));
  const [period, setPeriod] = useState<Period>(() => periodOf("month", localToday, localToday));
  const [version, setVersion] = useState(0);
  const changed = useCallback(() => setVersion((v) => v + 1), []);
  const { data: overview, error, loading } = useData(
    () => api.overview(period.start, period.end),
    [period.start, period.end, version],
  );

  useEffect(() => subscribe("books-changed", changed), [changed]);

  const value = useMemo<Books>(
    () => ({
      today: overview?.today ?? localToday,
      period,
      setPeriod,
      overview,
      error,
      loading,
      version,
      changed,
      account: (id) => overview?.accounts.find((a) => a.id === id),
    }),
    [overview, localToday, period, error, loading, version, changed],
  );
  return <BooksContext.Provider value={value}>{children}</BooksContext.Provider>;
}

export function useBooks(): Books {
  const value = useContext(BooksContext);
  if (!value) throw new Error("BooksProvider не подключён");
  return value;
}
