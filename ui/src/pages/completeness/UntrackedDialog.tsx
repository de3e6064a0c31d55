// Declares the other side of unmatched transfers an own account without statements.
import { useEffect, useState } from "react";
import { api } from "../../core/bridge";
import { useAction } from "../../core/hooks";
import { plural } from "../../core/format";
import type { UnmatchedGroup, UntrackedPreview } from "../../core/types";
import { MarkPreviewView } from "../../edits/EffectViews";
import { SuggestionButtons, useSuggestions } from "../../edits/Suggestions";
import { usePreview } from "../../edits/usePreview";
import { useEditWithUndo } from "../../edits/useEditWithUndo";
import { Button, Field, Input } from "../../kit/controls";
import { DialogFooter, DialogShell } from "../../kit/DialogShell";
import { InfoTip } from "../../kit/Tip";

export function UntrackedDialog({
  group,
  open,
  onOpenChange,
  onSaved,
}: {
  group: UnmatchedGroup;
  open: boolean;
  onOpenChange: (open: boolean) => void;
  onSaved: () => void;
}) {
  const edit = useEditWithUndo();
  const [name, setName] = useState("");
  const [bank, setBank] = useState("");
  const { busy, error, setError, act } = useAction();
  const ids = group.ops.map((o) => o.id);
  const [suggestions, pattern, setPattern] = useSuggestions(open, () => api.untrackedSuggest(ids), ids.join());

  useEffect(() => {
    if (!open) return;
    setName(group.bank ? `Счёт в ${group.source}` : "");
    setBank(group.bank ? group.source : "");
    setError(null);
  }, [open, group, setError]);

  const label = name.trim();
  const rule = pattern.trim();
  const preview = usePreview<UntrackedPreview>(open && label && rule ? JSON.stringify([label, rule]) : null, () =>
    api.untrackedPreview(label, rule),
  );
  const total = (preview.data?.gain ?? 0) + (preview.data?.already ?? 0);
  const regroup = preview.data?.regroup ?? 0;

  const save = () =>
    act(async () => {
      const detail =
        preview.data && !preview.stale && total > 0
          ? `«${label}» — ${total} ${plural(total, "перевод", "перевода", "переводов")}`
          : undefined;
      await edit({ op: "mark_untracked", label, bank: bank.trim(), pattern: rule }, detail);
      onOpenChange(false);
      onSaved();
    });

  return (
    <DialogShell
      open={open}
      onOpenChange={onOpenChange}
      title="Свой счёт без выписок"
      description={
        <span className="inline-flex items-center gap-1">
          Счёт ваш, но его выписки вы не ведёте. Переводы на него и с него останутся своими — не трата и не доход, — но
          перестанут напоминать о второй стороне и будут видны отдельной строкой.
          <InfoTip
            title="Что видит агент"
            text="Агент видит только название счёта; правило (номер договора или счёта) и банк остаются на этом компьютере."
          />
        </span>
      }
    >
      <div className="flex flex-col gap-3">
        <div className="flex gap-2">
          <div className="min-w-0 flex-1">
            <Field text="Название счёта">
              <Input data-autofocus="" placeholder="например, Вклад в ВТБ" value={name} onChange={(e) => setName(e.target.value)} />
            </Field>
          </div>
          <div className="w-[160px]">
            <Field text="Банк">
              <Input placeholder="необязательно" value={bank} onChange={(e) => setBank(e.target.value)} />
            </Field>
          </div>
        </div>
        <Field text="Правило — текст из выписки, по которому узнавать счёт">
          <Input className="font-mono text-[12px]" value={pattern} onChange={(e) => setPattern(e.target.value)} />
        </Field>
        <SuggestionButtons suggestions={suggestions} pattern={pattern} onPick={setPattern} />
        <MarkPreviewView
          preview={preview.data}
          error={preview.error}
          label={label}
          stale={preview.stale}
          gainText={(l, gain) => `Счёт «${l}» узнают операций: ${gain}`}
        >
          {regroup > 0 ? (
            <div className="text-warning">
              {regroup}{" "}
              {plural(
                regroup,
                "операция сейчас — трата или поступление",
                "операции сейчас — траты или поступления",
                "операций сейчас — траты или поступления",
              )}
              : станут своими переводами. Если это не переводы на этот счёт — уточните правило.
            </div>
          ) : null}
        </MarkPreviewView>
        <DialogFooter error={error} onCancel={() => onOpenChange(false)}>
          <Button variant="primary" disabled={busy || preview.stale || !preview.data || total <= 0} onClick={() => void save()}>
            Это мой счёт{total > 0 ? ` · ${total}` : ""}
          </Button>
        </DialogFooter>
      </div>
    </DialogShell>
  );
}
