// "Категория для похожих": a category rule taken from this operation's text, with its effect.
import { useEffect, useState } from "react";
import { api, errorText } from "../core/bridge";
import type { CategoryView, MarkSuggestion, OpView } from "../core/types";
import { Button, Field, Input } from "../kit/controls";
import { DialogShell } from "../kit/DialogShell";
import { ChangeLine } from "../kit/SidePanel";
import { InfoTip } from "../kit/Tip";
import { CategorySelect } from "./CategorySelect";
import { CategoryEffectView } from "./EffectViews";
import { offeredCategories, ruleDetail, RULE_SYNTAX, withParty } from "./kinds";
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
  const [pattern, setPattern] = useState("");
  const [suggestions, setSuggestions] = useState<MarkSuggestion[]>([]);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    if (!open) return;
    setTarget(category);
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
    return () => {
      live = false;
    };
  }, [open, op.id, category]);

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
        {suggestions.length ? (
          <div className="flex flex-wrap gap-1">
            {suggestions.map((s) => (
              <Button key={s.pattern} size="sm" onClick={() => setPattern(s.pattern)}>
                <span className="text-ink-3">{s.kind}:</span>
                <span className="font-mono">{s.pattern}</span>
              </Button>
            ))}
          </div>
        ) : null}
        {preview.error != null && preview.error !== false ? (
          <div className="text-[12px] text-critical">{errorText(preview.error)}</div>
        ) : preview.data && targetName ? (
          <CategoryEffectView effect={preview.data} category={targetName} stale={preview.stale} />
        ) : null}
        {error ? <div className="text-[12px] text-critical">{error}</div> : null}
        <div className="flex justify-end gap-2">
          <Button variant="ghost" onClick={() => onOpenChange(false)}>
            Отмена
          </Button>
          <Button variant="primary" disabled={!trimmed || target == null} onClick={() => void save()}>
            Добавить правило
          </Button>
        </div>
      </div>
    </DialogShell>
  );
}
