// The period picker of the overview and the feed: a kind, arrows or two date fields.
import { ChevronLeft, ChevronRight } from "lucide-react";
import { useState, type ReactNode } from "react";
import { Button, Input } from "../kit/controls";
import { Segmented } from "../kit/Segmented";
import { useBooks } from "./books";
import { api } from "./bridge";
import { useData } from "./hooks";
import {
  currentPayPeriod, payoutTitle, periodOf, shiftPayPeriod, shiftPeriod, type Period, type PeriodKind,
} from "./period";
import { periodTitle } from "./format";
import type { PayPeriodView } from "./types";

const KINDS: { value: PeriodKind; label: string; hint?: string }[] = [
  { value: "month", label: "Месяц" },
  {
    value: "payout",
    label: "С зарплаты",
    hint: "От зарплаты до дня перед следующей: сколько пришло и потрачено с этой выплаты. Стрелки — по выплатам; в день зарплаты — закрывшийся период.",
  },
  { value: "quarter", label: "Квартал" },
  { value: "year", label: "Год" },
  { value: "custom", label: "Даты", hint: "Свой период: выберите первый и последний день." },
];

const NO_PAYOUTS = "Зарплат не найдено: отметьте источник выплат в справочнике";

function PayPeriods({ version, children }: { version: number; children: (list: PayPeriodView[] | undefined) => ReactNode }) {
  const { data } = useData(() => api.payPeriods(), [version]);
  return <>{children(data)}</>;
}

function Arrows({
  value,
  onChange,
  back,
  forward,
  title,
}: {
  value: Period;
  onChange: (p: Period) => void;
  back: Period | null;
  forward: Period | null;
  title: string;
}) {
  return (
    <div className="flex items-center gap-1" data-period={`${value.start}:${value.end}`}>
      <Button variant="ghost" size="icon" aria-label="Предыдущий период" disabled={!back} onClick={() => back && onChange(back)}>
        <ChevronLeft size={15} />
      </Button>
      <span className="min-w-[150px] text-center text-[13px] font-medium">{title}</span>
      <Button variant="ghost" size="icon" aria-label="Следующий период" disabled={!forward} onClick={() => forward && onChange(forward)}>
        <ChevronRight size={15} />
      </Button>
    </div>
  );
}

export function PeriodPicker({ value, onChange, today }: { value: Period; onChange: (p: Period) => void; today: string }) {
  const { version } = useBooks();
  const [message, setMessage] = useState<string | null>(null);

  const choose = async (kind: PeriodKind) => {
    setMessage(null);
    if (kind === "custom") return onChange({ ...value, kind });
    if (kind !== "payout") return onChange(periodOf(kind, today, today));
    const list = await api.payPeriods().catch(() => [] as PayPeriodView[]);
    const current = currentPayPeriod(list, today);
    if (current) onChange(current);
    else setMessage(NO_PAYOUTS);
  };

  return (
    <div className="flex flex-wrap items-center justify-end gap-2">
      {message ? <span className="text-[12px] text-warning">{message}</span> : null}
      <Segmented label="Вид периода" value={value.kind} items={KINDS} onChange={(k) => void choose(k)} />
      {value.kind === "custom" ? (
        <div className="flex items-center gap-1.5 text-[12px] text-ink-2">
          <span>с</span>
          <Input
            type="date"
            aria-label="с"
            className="w-[132px]"
            value={value.start}
            max={value.end}
            onChange={(e) => e.target.value && onChange({ ...value, start: e.target.value })}
          />
          <span>по</span>
          <Input
            type="date"
            aria-label="по"
            className="w-[132px]"
            value={value.end}
            min={value.start}
            max={today}
            onChange={(e) => e.target.value && onChange({ ...value, end: e.target.value })}
          />
        </div>
      ) : value.kind === "payout" ? (
        <PayPeriods version={version}>
          {(list) => (
            <Arrows
              value={value}
              onChange={onChange}
              back={list ? shiftPayPeriod(list, value, -1, today) : null}
              forward={list ? shiftPayPeriod(list, value, 1, today) : null}
              title={payoutTitle(value, today)}
            />
          )}
        </PayPeriods>
      ) : (
        <Arrows
          value={value}
          onChange={onChange}
          back={shiftPeriod(value, -1, today)}
          forward={shiftPeriod(value, 1, today)}
          title={periodTitle(value.start, value.end, today)}
        />
      )}
    </div>
  );
}
