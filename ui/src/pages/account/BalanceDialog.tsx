// The balance at the end of a day, as the bank's app shows it; a moved day is set, then the old
// one deleted, and undo restores both.
import { useEffect, useState } from "react";
import { api, errorText } from "../../core/bridge";
import { currencySymbol, dottedDate } from "../../core/format";
import { useNotice } from "../../core/notice";
import type { AccountView, SnapshotView } from "../../core/types";
import { Button, Field, Input } from "../../kit/controls";
import { DialogFooter, DialogShell } from "../../kit/DialogShell";
import { InfoTip } from "../../kit/Tip";

const WHY =
  "От него считаются остатки после каждой операции выписок. Нужен там, где в выписке банка остатка нет (Т-Банк, Freedom). Вводите как в приложении: покупки, которые банк ещё не провёл, там уже вычтены — Ворнелок учитывает их по дню покупки и второй раз не вычтет. Лучше вводить, когда за день больше не будет операций.";

export function BalanceDialog({
  account,
  today,
  open,
  onOpenChange,
  onSaved,
  initial,
  day: givenDay,
}: {
  account: AccountView;
  today: string;
  open: boolean;
  onOpenChange: (open: boolean) => void;
  onSaved: () => void;
  initial?: SnapshotView | null;
  day?: string;
}) {
  const { notify } = useNotice();
  const [day, setDay] = useState(today);
  const [amount, setAmount] = useState("");
  const [note, setNote] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    if (!open) return;
    setDay(initial?.day ?? givenDay ?? today);
    setAmount(initial ? initial.amount.replace(".", ",") : "");
    setNote(initial?.note ?? "");
    setError(null);
  }, [open, initial, givenDay, today]);

  const save = async () => {
    setBusy(true);
    setError(null);
    const id = account.id;
    const moved = initial && initial.day !== day ? initial : null;
    let stored = false;
    try {
      const before = (await api.snapshots(id)).find((s) => s.day === day) ?? null;
      await api.setSnapshot(id, day, amount, note);
      stored = true;
      if (moved) await api.deleteSnapshot(id, moved.day);
      notify({
        text: initial ? "Остаток изменён" : "Остаток записан",
        detail: `${account.name} на ${dottedDate(day)}`,
        undo: async () => {
          if (before) await api.setSnapshot(id, day, before.amount, before.note);
          else await api.deleteSnapshot(id, day);
          if (moved) await api.setSnapshot(id, moved.day, moved.amount, moved.note);
        },
      });
      onOpenChange(false);
      setAmount("");
      setNote("");
      onSaved();
    } catch (failure) {
      setError(errorText(failure));
      // The new day may be stored although removing the old one failed: show what is stored.
      if (stored) onSaved();
    } finally {
      setBusy(false);
    }
  };

  return (
    <DialogShell
      open={open}
      onOpenChange={onOpenChange}
      title={`${initial ? "Изменить остаток" : "Остаток"} · ${account.name}`}
      description={
        <span className="inline-flex items-center gap-1">
          Остаток из приложения банка на конец выбранного дня.
          <InfoTip title="Зачем вводить остаток" text={WHY} />
        </span>
      }
    >
      <div className="flex flex-col gap-3">
        <Field text="На конец дня">
          <Input type="date" max={today} value={day} onChange={(e) => setDay(e.target.value)} />
        </Field>
        <Field text={`Сумма, ${currencySymbol(account.currency)}`}>
          <Input
            data-autofocus=""
            inputMode="decimal"
            placeholder="12 345,67"
            className="num"
            value={amount}
            onChange={(e) => setAmount(e.target.value)}
          />
        </Field>
        <Field text="Заметка">
          <Input placeholder="например, по приложению банка" value={note} onChange={(e) => setNote(e.target.value)} />
        </Field>
        <DialogFooter error={error} onCancel={() => onOpenChange(false)}>
          <Button variant="primary" disabled={busy || !day || !amount.trim()} onClick={() => void save()}>
            Сохранить
          </Button>
        </DialogFooter>
      </div>
    </DialogShell>
  );
}
