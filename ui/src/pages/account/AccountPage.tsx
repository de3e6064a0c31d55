// The page of one account: header, balance chart, coverage, and its operations, statements and balances.
import { useState } from "react";
import { useBooks } from "../../core/books";
import { api } from "../../core/bridge";
import { dottedDate, formatMoney } from "../../core/format";
import { useNavigation } from "../../core/navigation";
import { useNotice } from "../../core/notice";
import type { AccountView, SnapshotView } from "../../core/types";
import { Button } from "../../kit/controls";
import { Card, CardHeader, EmptyNote, EmptyState, ErrorBox, Loading, PageBody } from "../../kit/layout";
import { Tabs } from "../../kit/Segmented";
import { Tip } from "../../kit/Tip";
import { SelectedOperationPanel, useSelectedOperation } from "../../operations/OperationPanel";
import { OperationList } from "../../operations/OperationRow";
import { AccountCoverage } from "./AccountCoverage";
import { AccountHeader } from "./AccountHeader";
import { BalanceCard } from "./BalanceCard";
import { BalanceDialog } from "./BalanceDialog";
import { SnapshotsTable } from "./SnapshotsTable";
import { useAccountData } from "./useAccountData";

type Tab = "operations" | "statements" | "balances";

function StatementsTable({ account }: { account: AccountView }) {
  if (account.statements.length === 0) return <EmptyNote>Выписок нет</EmptyNote>;
  const money = (a: string | null) => (a == null ? "—" : formatMoney(a, account.currency));
  return (
    <table className="w-full text-[13px]">
      <thead>
        <tr className="text-left text-[12px] text-ink-3">
          <th className="py-1.5 font-medium">Период</th>
          <th className="py-1.5 text-right font-medium">На начало</th>
          <th className="py-1.5 text-right font-medium">На конец</th>
          <th className="py-1.5 pl-4 font-medium">Файл</th>
        </tr>
      </thead>
      <tbody>
        {[...account.statements].reverse().map((s, i) => (
          <tr key={i} className="border-t border-line-soft">
            <td className="num py-1.5">
              {dottedDate(s.from)} — {dottedDate(s.to)}
            </td>
            <td className="num py-1.5 text-right">{money(s.opening)}</td>
            <td className="num py-1.5 text-right">{money(s.closing)}</td>
            <td className="selectable max-w-[260px] truncate py-1.5 pl-4" title={s.name ?? undefined}>
              {s.name ?? "—"}
            </td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

export function AccountPage({ id }: { id: string }) {
  const { overview, today, changed, account: find } = useBooks();
  const { navigate } = useNavigation();
  const { notify } = useNotice();
  const account = find(id);
  const data = useAccountData(account);
  const [tab, setTab] = useState<Tab>("operations");
  const { selected, setSelected, close } = useSelectedOperation();
  const [dialog, setDialog] = useState<{ open: boolean; initial: SnapshotView | null }>({ open: false, initial: null });
  const [failure, setFailure] = useState<unknown>(null);

  if (!account) {
    return <PageBody>{overview ? <EmptyNote>Счёт не найден</EmptyNote> : <Loading />}</PageBody>;
  }

  const archive = async (archived: boolean) => {
    try {
      await api.editRegistry({ op: "set_archived", folder: account.id, archived });
      setFailure(null);
      changed();
    } catch (e) {
      setFailure(e);
    }
  };

  const remove = async (s: SnapshotView) => {
    try {
      await api.deleteSnapshot(account.id, s.day);
      notify({
        text: "Остаток удалён",
        detail: `на ${dottedDate(s.day)}`,
        undo: () => api.setSnapshot(account.id, s.day, s.amount, s.note),
      });
      changed();
    } catch (e) {
      setFailure(e);
    }
  };

  const error = failure ?? data.history.error ?? data.operations.error ?? data.snapshots.error;
  const page = data.operations.data;
  const snapshots = data.snapshots.data ?? [];

  return (
    <div className="relative flex min-h-0 flex-1">
      <PageBody>
        <AccountHeader
          account={account}
          today={today}
          onRename={async (name) => {
            await api.editRegistry({ op: "rename_account", folder: account.id, name });
            changed();
          }}
          onArchive={(archived) => void archive(archived)}
          onBalance={() => setDialog({ open: true, initial: null })}
        />
        <ErrorBox error={error || null} />
        <div className="flex flex-col gap-4">
          {account.balance != null || account.archived ? (
            <BalanceCard account={account} points={data.history.data ?? []} today={today} />
          ) : null}
          <Card className="flex flex-col gap-2 p-4">
            <CardHeader title="Покрытие выписками" />
            <AccountCoverage account={account} today={today} />
          </Card>
          <div className="flex flex-col gap-3">
            <Tabs
              value={tab}
              onChange={setTab}
              items={[
                { value: "operations", label: page ? `Операции · ${page.total}` : "Операции" },
                { value: "statements", label: `Выписки · ${account.statements.length}` },
                {
                  value: "balances",
                  label: (
                    <Tip
                      title="Введённые остатки"
                      text="Остатки на конец дня — введённые вами или из выписки; от них считается остаток счёта."
                    >
                      <span>Остатки · {snapshots.length}</span>
                    </Tip>
                  ),
                },
              ]}
            />
            {tab === "operations" ? (
              !page ? (
                <Loading />
              ) : page.total === 0 ? (
                <EmptyState
                  title="Операций нет"
                  text="Операции появятся, когда вы загрузите выписку этого счёта."
                  action={
                    <Button variant="primary" onClick={() => navigate({ page: "statements" })}>
                      К выпискам
                    </Button>
                  }
                />
              ) : (
                <>
                  <OperationList
                    ops={page.items}
                    today={today}
                    balances={data.balances}
                    selected={selected?.id}
                    onSelect={setSelected}
                  />
                  {page.total > page.items.length ? (
                    <div className="flex justify-center">
                      <Button onClick={data.more}>Показать ещё</Button>
                    </div>
                  ) : null}
                </>
              )
            ) : tab === "statements" ? (
              <StatementsTable account={account} />
            ) : (
              <SnapshotsTable
                account={account}
                snapshots={snapshots}
                onEdit={(s) => setDialog({ open: true, initial: s })}
                onDelete={(s) => void remove(s)}
              />
            )}
          </div>
        </div>
        <BalanceDialog
          account={account}
          today={today}
          open={dialog.open}
          initial={dialog.initial}
          onOpenChange={(open) => setDialog((d) => ({ ...d, open }))}
          onSaved={changed}
        />
      </PageBody>
      <SelectedOperationPanel op={selected} onClose={close} />
    </div>
  );
}
