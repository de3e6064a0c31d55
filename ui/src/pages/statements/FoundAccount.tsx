// A bank account the ledger does not have yet: name it, choose the first statement's start, add it.
import { useState } from "react";
import { api, errorText } from "../../core/bridge";
import { addDays, dottedDate } from "../../core/format";
import type { BankAccount, ImportReply } from "../../core/types";
import { Badge, Button, Input } from "../../kit/controls";
import { Segmented } from "../../kit/Segmented";
import { Tip } from "../../kit/Tip";
import { accountKind, errorReply, replyBadge, replyText, waitsForContract } from "./replies";

type Start = "year" | "12m" | "date";

export function startDay(kind: Start, today: string, date: string): string {
  if (kind === "year") return `${today.slice(0, 4)}-01-01`;
  if (kind === "12m") return addDays(`${Number(today.slice(0, 4)) - 1}${today.slice(4)}`, 1);
  return date;
}

export function FoundAccount({
  bankId,
  account,
  today,
  onImported,
  onAdded,
}: {
  bankId: string;
  account: BankAccount;
  today: string;
  onImported: () => void;
  onAdded: (id: string) => void;
}) {
  const [name, setName] = useState(account.name);
  const [start, setStart] = useState<Start>("year");
  const [date, setDate] = useState(`${today.slice(0, 4)}-01-01`);
  const [working, setWorking] = useState(false);
  const [reply, setReply] = useState<ImportReply | null>(null);
  const [note, setNote] = useState<string | null>(null);
  const [left, setLeft] = useState(false);
  const [done, setDone] = useState(false);
  const from = startDay(start, today, date);
  const waiting = reply != null && waitsForContract(reply);

  const adopt = async (fetched: ImportReply) => {
    try {
      const answer = await api.adoptPdf(fetched.inbox!, null, name.trim());
      if (answer.ok) {
        setReply(answer);
        setDone(true);
        onImported();
        onAdded(account.id);
      } else setReply({ ...fetched, message: answer.message });
    } catch (failure) {
      setReply({ ...fetched, message: errorText(failure) });
    }
  };

  const add = async () => {
    setWorking(true);
    try {
      const fetched = await api.bankFetchAccount(bankId, account, from);
      const u = fetched.unknown;
      if (waitsForContract(fetched) && u) {
        if (u.period_from !== from || u.period_to !== today) {
          setNote(`запрошено ${dottedDate(from)}–${dottedDate(today)}, банк выдал ${dottedDate(u.period_from)}–${dottedDate(u.period_to)}`);
        }
        setReply({ ...fetched, message: "" });
        await adopt(fetched);
      } else {
        setReply(fetched);
        if (fetched.ok) {
          setDone(true);
          onImported();
          onAdded(account.id);
        }
      }
    } catch (failure) {
      setReply(errorReply(account.name, failure));
    } finally {
      setWorking(false);
    }
  };

  const meta = [accountKind(account.kind), account.currency || "—", `…${account.id.slice(-4)}`].join(" · ");
  const badge = reply ? replyBadge(reply) : null;
  return (
    <div className="flex flex-col gap-2 border-b border-line-soft px-3 py-2.5 last:border-b-0" data-found={account.id}>
      <div className="flex flex-wrap items-center gap-2 text-[13px]">
        {done || waiting ? (
          <span className="font-medium">{name}</span>
        ) : (
          <Input aria-label="Название счёта" className="w-[220px]" value={name} onChange={(e) => setName(e.target.value)} />
        )}
        <span className="text-ink-3">{meta}</span>
      </div>
      {!done && !waiting ? (
        <div className="flex flex-wrap items-center gap-2">
          <Segmented
            label="Период выписки"
            value={start}
            onChange={setStart}
            items={[
              { value: "year", label: "с начала года" },
              { value: "12m", label: "за 12 месяцев" },
              { value: "date", label: "с даты" },
            ]}
          />
          {start === "date" ? (
            <Input type="date" aria-label="С даты" className="w-[140px]" max={today} value={date} onChange={(e) => setDate(e.target.value)} />
          ) : null}
          <Tip
            title="Добавить и получить выписку"
            text="Закажет выписку за выбранный период, заведёт счёт с этим названием и загрузит её."
          >
            <Button variant="primary" size="sm" disabled={working || !name.trim() || !from} onClick={() => void add()}>
              {working ? "Получаю…" : "Добавить и получить выписку"}
            </Button>
          </Tip>
        </div>
      ) : null}
      {waiting && reply ? (
        left ? (
          <div className="text-[12px] text-ink-3">Счёт не заведён — выписка осталась во входящих</div>
        ) : (
          <div className="flex flex-wrap items-center gap-2 text-[12px]">
            <span className="text-critical">Выписка получена, счёт не заведён: {reply.message}</span>
            <Button variant="primary" size="sm" onClick={() => void adopt(reply)}>
              Завести счёт
            </Button>
            <Tip
              title="Не заводить счёт"
              text="Счёт не появится в Ворнелоке, файл выписки останется во входящих. Добавить счёт можно позже."
            >
              <Button variant="ghost" size="sm" onClick={() => setLeft(true)}>
                Не заводить счёт
              </Button>
            </Tip>
          </div>
        )
      ) : reply && badge ? (
        <div className="flex flex-wrap items-center gap-2 text-[12px]">
          <span className="text-ink-2">{replyText(reply)}</span>
          {note ? <span className="text-warning"> · {note}</span> : null}
          <Badge tone={badge.tone}>{badge.text}</Badge>
        </div>
      ) : null}
    </div>
  );
}
