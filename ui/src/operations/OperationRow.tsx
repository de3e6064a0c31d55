// An operation as a row, and the day-grouped list of rows.
import { Wallet } from "lucide-react";
import type { ReactNode } from "react";
import { dayHeading, dottedDate, formatMoney } from "../core/format";
import { Money } from "../core/Money";
import type { OpView } from "../core/types";
import { cn } from "../kit/cn";
import { EmptyNote } from "../kit/layout";
import { DaySection, RowButton } from "../kit/RowButton";
import { IconChip } from "../kit/StatusDot";
import { amountNote, categoryText, dayGroups, dayTotal, operationTitle, rowKind } from "./rows";

const AMOUNT_TONE: Record<string, string> = {
  cancel: "text-ink-3 line-through",
  income: "text-good",
  salary: "text-good",
  own: "text-ink-2",
};

export function OperationAmount({ op, className }: { op: OpView; className?: string }) {
  const kind = rowKind(op).kind;
  return (
    <Money
      amount={op.amount}
      currency={op.currency}
      sign
      fracClass="opacity-60"
      className={cn(AMOUNT_TONE[kind] ?? "text-ink", className)}
    />
  );
}

function Subtitle({ op, inAccount }: { op: OpView; inAccount: boolean }) {
  const parts: ReactNode[] = [<span key="c" className="text-ink-2">{categoryText(op)}</span>];
  if (op.time) parts.push(<span key="t">{op.time.slice(0, 5)}</span>);
  if (op.day !== op.date) parts.push(<span key="d">проведено {dottedDate(op.day).slice(0, 5)}</span>);
  if (!inAccount && !op.counterpart) {
    parts.push(
      <span key="a" title={`Счёт: ${op.account_name}`} className="inline-flex items-center gap-1">
        <Wallet size={11} aria-label="счёт" />
        {op.account_name}
      </span>,
    );
  }
  return (
    <>
      {parts.map((p, i) => (
        <span key={i}>
          {i > 0 ? " · " : null}
          {p}
        </span>
      ))}
    </>
  );
}

export function OperationRow({
  op,
  selected,
  onSelect,
  inAccount = false,
}: {
  op: OpView;
  selected?: boolean;
  onSelect?: (op: OpView) => void;
  inAccount?: boolean;
}) {
  const kind = rowKind(op);
  const Icon = kind.icon;
  return (
    <RowButton
      rowId={op.id}
      selected={selected}
      onClick={() => onSelect?.(op)}
      icon={
        <IconChip tone={kind.tone} label={kind.label}>
          <Icon size={14} />
        </IconChip>
      }
      title={<span className={cn(kind.kind === "cancel" && "text-ink-3")}>{operationTitle(op, inAccount)}</span>}
      subtitle={<Subtitle op={op} inAccount={inAccount} />}
      value={<OperationAmount op={op} />}
      note={amountNote(op)}
    />
  );
}

function DayAside({ ops, balances }: { ops: OpView[]; balances?: Map<string, string> }) {
  if (balances) {
    const balance = balances.get(ops[0].date);
    return balance == null ? null : <>остаток {formatMoney(balance, ops[0].currency)}</>;
  }
  const total = dayTotal(ops);
  if (!total) return null;
  return (
    <>
      {total.approx ? "≈ " : ""}
      {formatMoney(total.amount, "RUB", { whole: true, sign: true })}
    </>
  );
}

export function OperationList({
  ops,
  today,
  selected,
  onSelect,
  balances,
  empty = "Операций нет",
}: {
  ops: OpView[];
  today: string;
  selected?: number | null;
  onSelect?: (op: OpView) => void;
  balances?: Map<string, string>;
  empty?: string;
}) {
  if (ops.length === 0) return <EmptyNote>{empty}</EmptyNote>;
  return (
    <div className="flex flex-col gap-2">
      {dayGroups(ops).map((day) => (
        <DaySection key={day.date} title={dayHeading(day.date, today)} aside={<DayAside ops={day.ops} balances={balances} />}>
          {day.ops.map((op) => (
            <OperationRow key={op.id} op={op} selected={selected === op.id} onSelect={onSelect} inAccount={!!balances} />
          ))}
        </DaySection>
      ))}
    </div>
  );
}
