// The balances entered for the account, with their difference from the statements.
import { Pencil, Trash2 } from "lucide-react";
import { dottedDate, formatMoney } from "../../core/format";
import type { AccountView, SnapshotView } from "../../core/types";
import { ConfirmButton } from "../../kit/ConfirmButton";
import { Badge, Button } from "../../kit/controls";
import { EmptyNote } from "../../kit/layout";
import { Tip } from "../../kit/Tip";

export function SnapshotsTable({
  account,
  snapshots,
  onEdit,
  onDelete,
}: {
  account: AccountView;
  snapshots: SnapshotView[];
  onEdit: (s: SnapshotView) => void;
  onDelete: (s: SnapshotView) => void;
}) {
  if (snapshots.length === 0) return <EmptyNote>Введённых остатков нет: остаток считается по выпискам</EmptyNote>;
  const money = (a: string) => formatMoney(a, account.currency);
  return (
    <table className="w-full text-[13px]">
      <thead>
        <tr className="text-left text-[12px] text-ink-3">
          <th className="py-1.5 font-medium">На конец дня</th>
          <th className="py-1.5 text-right font-medium">Введено</th>
          <th className="py-1.5 text-right font-medium">По выпискам</th>
          <th className="py-1.5 pl-4 font-medium">Заметка</th>
          <th />
        </tr>
      </thead>
      <tbody>
        {snapshots.map((s) => (
          <tr key={s.day} className="border-t border-line-soft" data-snapshot={s.day}>
            <td className="num py-1.5">{dottedDate(s.day)}</td>
            <td className="num py-1.5 text-right">{money(s.amount)}</td>
            <td className="py-1.5 text-right">
              <span className="num">{s.statements == null ? "—" : money(s.statements)}</span>
              {s.mismatch ? (
                <Tip title="Остаток расходится с выписками" text="Остаток счёта считается от введённого — поправьте или удалите его.">
                  <span tabIndex={0} className="ml-1.5">
                    <Badge tone="warning">расходится на {formatMoney(s.mismatch, account.currency, { sign: true })}</Badge>
                  </span>
                </Tip>
              ) : null}
            </td>
            <td className="py-1.5 pl-4">{s.from_statement ? <Badge>из выписки</Badge> : s.note || "—"}</td>
            <td className="py-1.5 text-right whitespace-nowrap">
              <Button variant="ghost" size="icon" aria-label="Изменить остаток" title="Изменить остаток" onClick={() => onEdit(s)}>
                <Pencil size={13} />
              </Button>
              <ConfirmButton variant="ghost" size="icon" aria-label="Удалить остаток" title="Удалить остаток" onConfirm={() => onDelete(s)}>
                <Trash2 size={13} />
              </ConfirmButton>
            </td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}
