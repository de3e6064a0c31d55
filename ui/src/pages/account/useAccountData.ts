// The account page's data: balance history, operations page by page, and entered balances.
import { useMemo, useState } from "react";
import { useBooks } from "../../core/books";
import { api } from "../../core/bridge";
import { useData } from "../../core/hooks";
import type { AccountView } from "../../core/types";

const PAGE = 300;

export function useAccountData(account: AccountView | undefined) {
  const { today, version } = useBooks();
  const [limit, setLimit] = useState(PAGE);
  const id = account?.id;
  const from = account?.data_from ?? today;
  const none = () => Promise.resolve(undefined);
  const history = useData(() => (id ? api.history(id, from, today) : none()), [id, from, today, version]);
  const operations = useData(
    () => (id ? api.operations({ start: from, end: today, account: id, limit }) : none()),
    [id, from, today, limit, version],
  );
  const snapshots = useData(() => (id ? api.snapshots(id) : none()), [id, version]);
  const balances = useMemo(() => {
    const map = new Map<string, string>();
    for (const p of history.data ?? []) if (p.balance != null) map.set(p.day, p.balance);
    return map;
  }, [history.data]);
  return { history, operations, snapshots, balances, more: () => setLimit((l) => l + PAGE) };
}
