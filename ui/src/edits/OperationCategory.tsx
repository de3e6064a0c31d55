// The operation panel's category row: choose, create, clear the hand choice, or add a rule.
import { useState } from "react";
import { useBooks } from "../core/books";
import { api, errorText } from "../core/bridge";
import { useData } from "../core/hooks";
import type { OpView } from "../core/types";
import { Button, LinkButton } from "../kit/controls";
import { Tip } from "../kit/Tip";
import { CategorySelect } from "./CategorySelect";
import { offeredCategories } from "./kinds";
import { NewCategoryDialog } from "./NewCategoryDialog";
import { RuleDialog } from "./RuleDialog";

interface Choice {
  name: string;
  manual: boolean;
  byParty: boolean;
}

function initialChoice(op: OpView): Choice {
  return { name: op.category, manual: op.category_manual, byParty: op.category_party };
}

export function OperationCategory({ op }: { op: OpView }) {
  const { changed } = useBooks();
  const directory = useData(() => api.directory(), [op.id]);
  const categories = directory.data?.categories ?? [];
  const [choice, setChoice] = useState<Choice>(() => initialChoice(op));
  const [error, setError] = useState<string | null>(null);
  const [creating, setCreating] = useState(false);
  const [ruling, setRuling] = useState(false);

  const current = choice.byParty ? null : (categories.find((c) => c.name === choice.name)?.id ?? null);
  const previous = choice.manual ? current : null;

  const choose = async (id: number | null) => {
    try {
      await api.editRegistry({ op: "set_op_category", operation: op.id, category: id });
      const name = id == null ? choice.name : (categories.find((c) => c.id === id)?.name ?? choice.name);
      setChoice({ name, manual: id != null, byParty: id == null ? choice.byParty : false });
      setError(null);
      changed();
    } catch (failure) {
      setError(errorText(failure));
    }
  };

  return (
    <div className="flex flex-col gap-1.5">
      {directory.error ? <div className="text-[12px] text-critical">{errorText(directory.error)}</div> : null}
      <CategorySelect
        className="max-w-[220px]"
        categories={offeredCategories(categories, op)}
        value={current}
        onChange={(id) => void choose(id)}
        onCreate={() => setCreating(true)}
        empty={current == null ? choice.name || "—" : undefined}
      />
      {choice.manual ? (
        <div className="text-[12px] text-ink-3">
          выбрано вручную ·{" "}
          <Tip text="Снять ручной выбор: категорию снова назначат правила справочника." title="По правилам">
            <LinkButton onClick={() => void choose(null)}>по правилам</LinkButton>
          </Tip>
        </div>
      ) : choice.byParty ? (
        <Tip
          title="Категория по стороне"
          text="Своей категории у стороны нет, правило не подошло — в итогах операция идёт под меткой стороны. В списке категорий её нет: выберите категорию или задайте её стороне в справочнике."
        >
          <span tabIndex={0} className="text-[12px] text-ink-3">
            по стороне
          </span>
        </Tip>
      ) : null}
      {error ? <div className="text-[12px] text-critical">{error}</div> : null}
      <div>
        <Tip
          title="Категория для похожих…"
          text="Правило по тексту этой операции: справочник будет относить такие операции к категории сам — и прошлые, и новые."
        >
          <Button variant="ghost" size="sm" onClick={() => setRuling(true)}>
            Категория для похожих…
          </Button>
        </Tip>
      </div>
      <NewCategoryDialog
        op={op}
        previous={previous}
        open={creating}
        onOpenChange={setCreating}
        onCreated={(_, name) => {
          setChoice({ name, manual: true, byParty: false });
          directory.reload();
          changed();
        }}
        onUndone={() => {
          setChoice(initialChoice(op));
          directory.reload();
        }}
      />
      <RuleDialog
        op={op}
        categories={categories}
        category={current}
        open={ruling}
        onOpenChange={setRuling}
        onSaved={changed}
      />
    </div>
  );
}
