// "Категория для похожих": a category rule taken from this operation's text, with its effect.
import { useEffect, useState } from "react";
import { api, errorText } from "../core/bridge";
import type { CategoryView, OpView } from "../core/types";
import { Button, Field, Input } from "../kit/controls";
import { DialogFooter, DialogShell } from "../kit/DialogShell";
import { ChangeLine } from "../kit/SidePanel";
import { InfoTip } from "../kit/Tip";
import { CategorySelect } from "./CategorySelect";
import { CategoryEffectView } from "./EffectViews";
import { offeredCategories, ruleDetail, RULE_SYNTAX, withParty } from "./kinds";
import { SuggestionButtons, useSuggestions } from "./Suggestions";
import { useEditWithUndo } from "./useEditWithUndo";
import { usePreview } from "./usePreview";

export function RuleDialog({
  op,
  categories,
  category,
  open,
  onOpenChange,
  onSaved,
}: {
  op: OpView;
  categories: CategoryView[];
  category: number | null;
  open: boolean;
  onOpenChange: (open: boolean) => void;
  onSaved: () => void;
}) {
  const edit = useEditWithUndo();
  const [target, setTarget] = useState<number | null>(category);
  const [error, setError] = useState<string | null>(null);
  const [suggestions, pattern, setPattern] = useSuggestions(open, () => api.markSuggest(op.id), String(op.id));

  useEffect(() => {
    if (!open) return;
    setTarget(category);
    setError(null);
  }, [open, category]);

  const trimmed = pattern.trim();
  const targetName = categories.find((c) => c.id === target)?.name ?? null;
  const key = open && target != null && trimmed ? JSON.stringify([target, trimmed]) : null;
  const preview = usePreview(key, () => api.categoryRulePreview(target!, trimmed));

  const save = async () => {
    if (target == null) {
      setError("выберите категорию");
      return;
    }
    try {
      const detail = preview.data && !preview.stale ? ruleDetail(preview.data.affected) : undefined;
      await edit({ op: "add_category_rule", category: target, pattern: trimmed }, detail);
      onOpenChange(false);
      onSaved();
    } catch (failure) {
      setError(errorText(failure));
    }
  };

  return (
    <DialogShell
      open={open}
      onOpenChange={onOpenChange}
      title="Категория для похожих"
      description={
        <span className="inline-flex items-center gap-1">
          Операции с этим текстом справочник будет относить к категории сам — и прошлые, и новые.
          <InfoTip title="Как работает правило" text={RULE_SYNTAX} />
        </span>
      }
    >
      <div className="flex flex-col gap-3">
        <Field text="Категория">
          <CategorySelect categories={offeredCategories(categories, op)} value={target} onChange={setTarget} empty="—" />
        </Field>
        {targetName && targetName !== op.category ? (
          <ChangeLine
            what="Эта операция"
            from={op.category ? withParty(op.category, op.category_party) : "без категории"}
            to={targetName}
          />
        ) : null}
        <Field text="Правило">
          <Input
            data-autofocus=""
            className="font-mono text-[12px]"
            placeholder="текст из выписки, re:шаблон или mcc:5411"
            value={pattern}
            onChange={(e) => setPattern(e.target.value)}
          />
        </Field>
        <SuggestionButtons suggestions={suggestions} pattern={pattern} onPick={setPattern} withPattern />
        {preview.error != null && preview.error !== false ? (
          <div className="text-[12px] text-critical">{errorText(preview.error)}</div>
        ) : preview.data && targetName ? (
          <CategoryEffectView effect={preview.data} category={targetName} stale={preview.stale} />
        ) : null}
        <DialogFooter error={error} onCancel={() => onOpenChange(false)}>
          <Button variant="primary" disabled={!trimmed || target == null} onClick={() => void save()}>
            Добавить правило
          </Button>
        </DialogFooter>
      </div>
    </DialogShell>
  );
}
