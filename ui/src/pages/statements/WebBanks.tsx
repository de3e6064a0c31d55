// Statements from the banks' web versions: one row per bank with its session and plan.
import { ChevronRight } from "lucide-react";
import { useState } from "react";
import { api } from "../../core/bridge";
import { useData } from "../../core/hooks";
import { cn } from "../../kit/cn";
import { Button } from "../../kit/controls";
import { Card, CardHeader, ErrorBox } from "../../kit/layout";
import { StatusDot } from "../../kit/StatusDot";
import { InfoTip, Tip } from "../../kit/Tip";
import { FoundAccount } from "./FoundAccount";
import { ReplyLine } from "./PdfImport";
import { fetchSummary, planSummary } from "./replies";
import { useWebBank, type FetchRunData } from "./useWebBank";

export function FetchRun({ run, noNewAccounts, onRetry }: { run: FetchRunData; noNewAccounts: boolean; onRetry: () => void }) {
  const [open, setOpen] = useState(false);
  const failed = run.replies.filter((r) => !r.ok);
  const shown = open ? run.replies : failed;
  return (
    <div className="flex flex-col gap-1">
      <button
        type="button"
        aria-expanded={open}
        className="flex items-center gap-1 text-left text-[12px] text-ink-2 hover:text-ink"
        onClick={() => setOpen(!open)}
      >
        <ChevronRight size={12} className={cn("transition-transform", open && "rotate-90")} />
        {fetchSummary(run.replies)}
        {noNewAccounts ? " · новых счетов нет" : ""} · в {run.at}
      </button>
      {shown.length ? (
        <div className="rounded-md border border-line px-3">
          {shown.map((r, i) => (
            <ReplyLine key={i} label={r.file} reply={r} />
          ))}
        </div>
      ) : null}
      {!open && failed.length ? (
        <div>
          <Tip text="Ещё раз закажет выписки по счетам, которые не загрузились.">
            <Button size="sm" onClick={onRetry}>
              Повторить
            </Button>
          </Tip>
        </div>
      ) : null}
    </div>
  );
}

export function BankRow({ bankId, today, onImported }: { bankId: string; today: string; onImported: () => void }) {
  const web = useWebBank(bankId, onImported);
  const { bank } = web;
  if (!bank) return <ErrorBox error={web.error} />;
  const ready = bank.state === "ready";
  const plan = bank.jobs.length
    ? planSummary(bank.jobs)
    : ready
      ? "Счетов этого банка в Ворнелоке ещё нет"
      : "Войдите — счета найдутся сами";
  return (
    <div className="flex flex-col gap-2 border-t border-line-soft pt-3 first:border-t-0 first:pt-0" data-bank={bank.id}>
      <div className="flex flex-wrap items-center justify-between gap-3">
        <div className="min-w-0">
          <div className="flex items-center gap-2 text-[13px] font-medium">
            {bank.title}
            {ready ? (
              <span className="flex items-center gap-1 text-[12px] font-normal text-ink-3">
                <StatusDot tone="good" label="вход выполнен" tip={false} />
                вход выполнен
              </span>
            ) : null}
          </div>
          <div className="text-[12px] text-ink-3">
            {bank.state === "login" ? "Войдите в окне банка — после входа выписки загрузятся сами" : plan}
          </div>
        </div>
        <div className="flex flex-wrap items-center gap-1.5">
          {bank.state === "closed" ? (
            <Tip
              title={`Войти в ${bank.title}`}
              text="Откроется веб-версия банка — войдите сами. После входа окно скроется, выписки загрузятся и найдутся новые счета."
            >
              <Button variant="primary" size="sm" onClick={() => void web.connect()}>
                Войти в {bank.title}
              </Button>
            </Tip>
          ) : bank.state === "login" ? (
            <>
              <Button variant="primary" size="sm" onClick={() => void web.connect()}>
                Открыть окно входа
              </Button>
              <Button variant="ghost" size="sm" onClick={() => void web.disconnect()}>
                Отмена
              </Button>
            </>
          ) : (
            <>
              <Tip text="Закажет справки с последнего дня в базе по сегодня и загрузит их.">
                <span tabIndex={!!web.busy || !bank.jobs.length ? 0 : -1}>
                  <Button variant="primary" size="sm" disabled={!!web.busy || !bank.jobs.length} onClick={() => void web.fetch()}>
                    {web.busy === "fetch" ? "Загружаю выписки…" : "Обновить выписки"}
                  </Button>
                </span>
              </Tip>
              <Tip text="Сверит счета в банке с Ворнелоком и покажет те, которых в нём ещё нет.">
                <Button variant="ghost" size="sm" disabled={!!web.busy} onClick={() => void web.find()}>
                  {web.busy === "find" ? "Ищу счета…" : "Найти новые счета"}
                </Button>
              </Tip>
              <Tip text="Закроет окно банка. Чтобы снова получить выписки, войдите ещё раз.">
                <Button variant="ghost" size="sm" onClick={() => void web.disconnect()}>
                  Отключить
                </Button>
              </Tip>
            </>
          )}
        </div>
      </div>
      {bank.skipped.map((text, i) => (
        <div key={i} className="text-[12px] text-ink-3">
          {text}
        </div>
      ))}
      <ErrorBox error={web.error} />
      {web.run ? (
        <FetchRun run={web.run} noNewAccounts={web.found != null && web.found.length === 0} onRetry={() => void web.fetch()} />
      ) : web.found != null && web.found.length === 0 ? (
        <div className="text-[12px] text-ink-3">Новых счетов в банке нет</div>
      ) : null}
      {web.found && web.found.length ? (
        <>
          <div className="text-[12px] text-ink-2">
            {web.left.length
              ? `Новые счета в банке: ${web.left.length} — у каждого выберите период первой выписки`
              : "Найденные счета добавлены в Ворнелок"}
          </div>
          <FoundAccounts bankId={bank.id} accounts={web.found} today={today} onImported={onImported} onAdded={web.markAdded} />
        </>
      ) : null}
    </div>
  );
}

export function FoundAccounts({
  bankId,
  accounts,
  today,
  onImported,
  onAdded,
}: {
  bankId: string;
  accounts: { id: string; name: string; kind: string; currency: string }[];
  today: string;
  onImported: () => void;
  onAdded: (id: string) => void;
}) {
  if (accounts.length === 0) return null;
  return (
    <div className="rounded-lg border border-line">
      {accounts.map((a) => (
        <FoundAccount key={a.id} bankId={bankId} account={a} today={today} onImported={onImported} onAdded={onAdded} />
      ))}
    </div>
  );
}

const HOW =
  "Войдите в банк в его окне — дальше окно работает в фоне: выписки дозагружаются с последнего дня в базе по сегодня, новые счета находятся сами. Пароль Ворнелок не получает.";

export function WebBanks({ today, onImported }: { today: string; onImported: () => void }) {
  const { data, error } = useData(() => api.banks(), []);
  return (
    <Card className="flex flex-col gap-3 p-4" data-card="banks">
      <CardHeader
        title={
          <span className="flex items-center gap-1">
            Из веб-версий банков <InfoTip title="Как это работает" text={HOW} />
          </span>
        }
      />
      <ErrorBox error={error} />
      {(data ?? []).map((b) => (
        <BankRow key={b.id} bankId={b.id} today={today} onImported={onImported} />
      ))}
    </Card>
  );
}
