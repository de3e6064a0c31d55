// "Назвать сторону": the counterparty's own name with the statement-text rule that finds it.
import { useEffect, useId, useState } from "react";
import { api, errorText } from "../core/bridge";
import { plural } from "../core/format";
import type { CategoryView, MarkSuggestion, OpView, PartyView } from "../core/types";
import { cn } from "../kit/cn";
import { Button, Field, Input } from "../kit/controls";
import { DialogShell } from "../kit/DialogShell";
import { ChangeLine } from "../kit/SidePanel";
import { InfoTip } from "../kit/Tip";
import { operationTitle } from "../operations/rows";
import { MarkPreviewView } from "./EffectViews";
import { namingCategory, withParty } from "./kinds";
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
  const [pattern, setPattern] = useState("");
  const [suggestions, setSuggestions] = useState<MarkSuggestion[]>([]);
  const [parties, setParties] = useState<PartyView[]>([]);
  const [categories, setCategories] = useState<CategoryView[]>([]);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    if (!open) return;
    setName(op.party);
    setError(null);
    setPattern("");
    setSuggestions([]);
    let live = true;
    api.markSuggest(op.id).then(
      (list) => {
        if (!live) return;
        setSuggestions(list);
        setPattern(list[0]?.pattern ?? "");
      },
      () => {},
    );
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
  }, [open, op.id, op.party]);

  const label = name.trim();
  const rule = pattern.trim();
  const key = open && label && rule ? JSON.stringify([label, rule]) : null;
  const preview = usePreview(key, () => api.markPreview(label, rule));
  const newCategory = namingCategory(op, name, parties, categories);
  const gain = preview.data?.gain ?? 0;

  const save = async () => {
    setBusy(true);
    try {
      const detail = gain > 0 ? `«${label}» — у ${gain} ${plural(gain, "операции", "операций", "операций")}` : undefined;
      await edit({ op: "mark", label, pattern: rule }, detail);
      onOpenChange(false);
      onSaved();
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setBusy(false);
    }
  };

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
        {suggestions.length ? (
          <div className="flex flex-wrap gap-1">
            {suggestions.map((s) => (
              <Button
                key={s.pattern}
                size="sm"
                className={cn(s.pattern === pattern && "border-accent bg-accent-soft")}
                onClick={() => setPattern(s.pattern)}
              >
                {s.kind}
              </Button>
            ))}
          </div>
        ) : null}
        <MarkPreviewView preview={preview.data} error={preview.error} label={label} stale={preview.stale} />
        {error ? <div className="text-[12px] text-critical">{error}</div> : null}
        <div className="flex justify-end gap-2">
          <Button variant="ghost" onClick={() => onOpenChange(false)}>
            Отмена
          </Button>
          <Button
            variant="primary"
            disabled={busy || preview.stale || !preview.data || gain <= 0}
            onClick={() => void save()}
          >
            Назвать{gain > 0 ? ` · ${gain}` : ""}
          </Button>
        </div>
      </div>
    </DialogShell>
  );
}
