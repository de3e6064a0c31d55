// The account's name, balance and status, with archiving and the balance entry.
import { approxRub, dayText } from "../../core/format";
import { Money } from "../../core/Money";
import type { AccountView } from "../../core/types";
import { Badge, Button } from "../../kit/controls";
import { InlineRename } from "../../kit/InlineRename";
import { Tip } from "../../kit/Tip";
import { accountStatus } from "../../shell/accountStatus";
import { archiveRefusal } from "./account";

const TONE = { good: "good", warning: "warning", critical: "critical", neutral: "neutral", accent: "accent" } as const;

export function AccountHeader({
  account,
  today,
  onRename,
  onArchive,
  onBalance,
}: {
  account: AccountView;
  today: string;
  onRename: (name: string) => Promise<unknown>;
  onArchive: (archived: boolean) => void;
  onBalance: () => void;
}) {
  const status = accountStatus(account, today);
  const refusal = archiveRefusal(account);
  const noBalance = !account.archived && account.balance == null;
  return (
    <header className="mb-5 flex flex-wrap items-start justify-between gap-4">
      <div className="flex min-w-0 flex-col gap-1">
        <div className="flex items-center gap-2 text-[12px] text-ink-3">
          {[account.bank_name, account.kind, account.currency].join(" · ")}
          {account.archived ? <Badge>в архиве</Badge> : null}
        </div>
        <h1 className="text-[20px] font-semibold tracking-tight">
          <InlineRename value={account.name} onSave={onRename} label="Переименовать счёт" />
        </h1>
        {noBalance ? (
          <div className="mt-1 flex flex-wrap items-center gap-3 rounded-lg border border-warning/40 bg-warning/8 px-3 py-2 text-[13px] text-warning">
            В выписках этого банка нет остатка — введите его по приложению банка
            <Button variant="primary" size="sm" onClick={onBalance}>
              Ввести остаток
            </Button>
          </div>
        ) : (
          <>
            <div className="flex items-baseline gap-3">
              {account.balance != null ? (
                <Money amount={account.balance} currency={account.currency} className="text-[30px] leading-tight font-semibold" />
              ) : (
                <span className="text-[15px] text-ink-3">Остаток неизвестен</span>
              )}
              {account.currency !== "RUB" && account.balance_rub != null ? (
                <span className="num text-[13px] text-ink-3">{approxRub(account.balance_rub)}</span>
              ) : null}
            </div>
            <div className="flex flex-wrap items-center gap-1.5 text-[12px] text-ink-3">
              {account.archived ? null : (
                <Tip text={status.label}>
                  <span tabIndex={0}>
                    <Badge tone={TONE[status.tone]}>{account.stale ? "устарел" : "актуален"}</Badge>
                  </span>
                </Tip>
              )}
              {account.as_of ? <span>на {dayText(account.as_of, today)}</span> : null}
              {account.has_snapshot ? <span>{account.as_of ? "· " : ""}есть введённые остатки</span> : null}
            </div>
          </>
        )}
      </div>
      <div className="flex items-center gap-2">
        {account.archived ? (
          <Button variant="ghost" onClick={() => onArchive(false)}>
            Вернуть из архива
          </Button>
        ) : (
          <Tip title="В архив" text={refusal ?? "Скрыть из списка; операции остаются в отчётах и ленте."}>
            <span tabIndex={refusal ? 0 : -1} aria-label={refusal ? `В архив нельзя. ${refusal}` : undefined}>
              <Button variant="ghost" disabled={!!refusal} onClick={() => onArchive(true)}>
                В архив
              </Button>
            </span>
          </Tip>
        )}
        {!account.archived && account.balance != null ? (
          <Tip
            title="Ввести остаток"
            text="Остаток из приложения банка на конец дня — от него считаются остатки по операциям выписок."
          >
            <Button onClick={onBalance}>Ввести остаток</Button>
          </Tip>
        ) : null}
      </div>
    </header>
  );
}
