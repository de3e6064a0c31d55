// "Назвать сторону": the counterparty's own name with the statement-text rule that finds it.
import { useEffect, useId, useState } from "react";
import { api } from "../core/bridge";
import { useAction } from "../core/hooks";
import { plural } from "../core/format";
import type { CategoryView, OpView, PartyView } from "../core/types";
import { Button, Field, Input } from "../kit/controls";
import { DialogFooter, DialogShell } from "../kit/DialogShell";
import { ChangeLine } from "../kit/SidePanel";
import { InfoTip } from "../kit/Tip";
import { operationTitle } from "../operations/rows";
import { MarkPreviewView } from "./EffectViews";
import { namingCategory, withParty } from "./kinds";
import { SuggestionButtons, useSuggestions } from "./Suggestions";
import { useEditWithUndo } from "./useEditWithUndo";
import { usePreview } from "./usePreview";

export function NamePartyDialog({
  op,
  open,
  onOpenChange,
  onSaved,
}: {
  op: OpView;
  open: boolean;
  onOpenChange: (open: boolean) => void;
  onSaved: () => void;
}) {
  const edit = useEditWithUndo();
  const listId = useId();
  const [name, setName] = useState(op.party);
  const [parties, setParties] = useState<PartyView[]>([]);
  const [categories, setCategories] = useState<CategoryView[]>([]);
  const { busy, error, setError, act } = useAction();
  const [suggestions, pattern, setPattern] = useSuggestions(open, () => api.markSuggest(op.id), String(op.id));

  useEffect(() => {
    if (!open) return;
    setName(op.party);
    setError(null);
    let live = true;
    api.directory().then(
      (d) => {
        if (!live) return;
        setParties(d.parties.filter((p) => !p.owner));
        setCategories(d.categories);
      },
      () => live && setParties([]),
    );
    return () => {
      live = false;
    };
  }, [open, op.id, op.party, setError]);

  const label = name.trim();
  const rule = pattern.trim();
  const key = open && label && rule ? JSON.stringify([label, rule]) : null;
  const preview = usePreview(key, () => api.markPreview(label, rule));
  const newCategory = namingCategory(op, name, parties, categories);
  const gain = preview.data?.gain ?? 0;

  const save = () =>
    act(async () => {
      const detail = gain > 0 ? `«${label}» — у ${gain} ${plural(gain, "операции", "операций", "операций")}` : undefined;
      await edit({ op: "mark", label, pattern: rule }, detail);
      onOpenChange(false);
      onSaved();
    });

  return (
    <DialogShell
      open={open}
      onOpenChange={onOpenChange}
      title="Назвать сторону"
      description={
        <span className="inline-flex items-center gap-1">
          Своё название второй стороны вместо текста выписки: справочник запомнит правило и будет узнавать такие операции сам.
          <InfoTip title="Что видит агент" text="Название видит агент — без адреса и ФИО; правило остаётся на этом компьютере." />
        </span>
      }
    >
      <div className="flex flex-col gap-3">
        <Field text="Название стороны">
          <Input
            data-autofocus=""
            list={listId}
            placeholder="например, За квартиру"
            value={name}
            onChange={(e) => setName(e.target.value)}
          />
        </Field>
        <datalist id={listId}>
          {parties.map((p) => (
            <option key={p.id} value={p.label} />
          ))}
        </datalist>
        {label && label !== op.party ? <ChangeLine what="Эта операция" from={operationTitle(op)} to={label} /> : null}
        {newCategory ? (
          <ChangeLine what="Категория" from={withParty(op.category, op.category_party)} to={newCategory} />
        ) : null}
        <Field text="Правило — текст из выписки, по которому узнавать">
          <Input className="font-mono text-[12px]" value={pattern} onChange={(e) => setPattern(e.target.value)} />
        </Field>
        <SuggestionButtons suggestions={suggestions} pattern={pattern} onPick={setPattern} />
        <MarkPreviewView preview={preview.data} error={preview.error} label={label} stale={preview.stale} />
        <DialogFooter error={error} onCancel={() => onOpenChange(false)}>
          <Button
            variant="primary"
            disabled={busy || preview.stale || !preview.data || gain <= 0}
            onClick={() => void save()}
          >
            Назвать{gain > 0 ? ` · ${gain}` : ""}
          </Button>
        </DialogFooter>
      </div>
    </DialogShell>
  );
}
