// "Счета": accounts by bank with their names, archiving, contracts and the contracts' aliases.
import { Archive, ArchiveRestore } from "lucide-react";
import { useBooks } from "../../core/books";
import { dottedDate, plural } from "../../core/format";
import type { ContractView, DirectoryAccount } from "../../core/types";
import { cn } from "../../kit/cn";
import { Badge, Button } from "../../kit/controls";
import { InlineRename } from "../../kit/InlineRename";
import { Card } from "../../kit/layout";
import { InfoTip, Tip } from "../../kit/Tip";
import { StartHere } from "../../shell/StartHere";
import { archiveRefusal } from "../account/account";
import { AliasList } from "./AliasList";
import type { DirectoryState } from "./useDirectory";

const ARCHIVE_ALLOWED = "Только пустой счёт (остаток 0): он скрыт из списка, а его операции остаются в отчётах.";

export function contractLine(contract: Pick<ContractView, "kind" | "operations" | "last_day">): string {
  const n = contract.operations;
  if (n <= 0) return `${contract.kind} · операций нет`;
  const last = contract.last_day ? `, по ${dottedDate(contract.last_day)}` : "";
  return `${contract.kind} · ${n} ${plural(n, "операция", "операции", "операций")}${last}`;
}

// Banks in the order of their first account; archived accounts last within a bank.
export function accountsByBank(accounts: DirectoryAccount[]): [string, DirectoryAccount[]][] {
  const banks = new Map<string, DirectoryAccount[]>();
  for (const a of accounts) banks.set(a.bank_name, [...(banks.get(a.bank_name) ?? []), a]);
  return [...banks].map(([bank, list]) => [bank, [...list.filter((a) => !a.archived), ...list.filter((a) => a.archived)]]);
}

function ArchiveButton({ account, run }: { account: DirectoryAccount; run: DirectoryState["run"] }) {
  const { account: view } = useBooks();
  if (account.archived) {
    return (
      <Button variant="ghost" size="sm" onClick={() => void run({ op: "set_archived", folder: account.folder, archived: false })}>
        <ArchiveRestore size={13} /> Вернуть
      </Button>
    );
  }
  const refusal = archiveRefusal(view(account.folder));
  const button = (
    <Button
      variant="ghost"
      size="sm"
      disabled={refusal != null}
      onClick={() => void run({ op: "set_archived", folder: account.folder, archived: true })}
    >
      <Archive size={13} /> В архив
    </Button>
  );
  return (
    <Tip title="В архив" text={refusal ?? ARCHIVE_ALLOWED}>
      {refusal ? (
        <span tabIndex={0} aria-label={`В архив нельзя. ${refusal}`} className="inline-flex rounded-md outline-none focus-visible:ring-2 focus-visible:ring-accent-soft">
          {button}
        </span>
      ) : (
        button
      )}
    </Tip>
  );
}

function AccountCard({ account, state }: { account: DirectoryAccount; state: DirectoryState }) {
  const { edit, run } = state;
  return (
    <Card className={cn("flex flex-col gap-2 p-3", account.archived && "opacity-70")} data-account={account.folder}>
      <div className="flex items-center justify-between gap-3">
        <div className="flex min-w-0 items-center gap-2 text-[14px] font-medium">
          <InlineRename
            value={account.name}
            label="Переименовать счёт"
            onSave={(name) => edit({ op: "rename_account", folder: account.folder, name })}
          />
          {account.archived ? <Badge>в архиве</Badge> : null}
        </div>
        <ArchiveButton account={account} run={run} />
      </div>
      {account.contracts.map((c) => (
        <div key={c.number} className="flex flex-wrap items-start gap-x-6 gap-y-1 border-t border-line-soft pt-2">
          <div className="w-[220px] shrink-0">
            <div className="selectable num text-[13px]">{c.number}</div>
            <div className="text-[12px] text-ink-3">{contractLine(c)}</div>
          </div>
          <div className="min-w-0 flex-1">
            <AliasList
              aliases={c.aliases}
              placeholder="как счёт пишут в других выписках"
              onAdd={(pattern) => edit({ op: "add_alias", contract: c.number, pattern })}
              onDelete={(id) => void run({ op: "delete_alias", id }, `у «${account.name}»`)}
            />
          </div>
        </div>
      ))}
    </Card>
  );
}

export function AccountsTab({ accounts, state }: { accounts: DirectoryAccount[]; state: DirectoryState }) {
  if (accounts.length === 0) {
    return <StartHere title="Счетов пока нет" text="Счёт заводится из выписки — загрузите первые выписки." />;
  }
  return (
    <div className="flex flex-col gap-5">
      <div className="flex items-center gap-1 text-[12px] text-ink-3">
        Новый счёт заводится из загруженной выписки
        <InfoTip
          title="Новые счета и архив"
          text="Загрузите выписку в «Выписках» — окно спросит, новый это счёт или продолжение существующего. Счёт в архив — только пустой счёт (остаток 0): он скрыт из списка, а его операции остаются в отчётах."
        />
      </div>
      {accountsByBank(accounts).map(([bank, list]) => (
        <section key={bank} className="flex flex-col gap-2">
          <h2 className="text-[13px] font-semibold text-ink-2">{bank}</h2>
          {list.map((a) => (
            <AccountCard key={a.folder} account={a} state={state} />
          ))}
        </section>
      ))}
    </div>
  );
}
