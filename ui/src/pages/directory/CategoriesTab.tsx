// "Категории": the form that adds one, and the categories by kind with their rules.
import { Plus, Trash2 } from "lucide-react";
import { useState, type FormEvent } from "react";
import { plural } from "../../core/format";
import { useAction } from "../../core/hooks";
import type { CategoryKind, CategoryView } from "../../core/types";
import { KINDS, RULE_SYNTAX } from "../../edits/kinds";
import { Badge, Button, Input, Select } from "../../kit/controls";
import { ConfirmButton } from "../../kit/ConfirmButton";
import { InlineRename } from "../../kit/InlineRename";
import { InfoTip, Tip } from "../../kit/Tip";
import { AliasList } from "./AliasList";
import type { DirectoryState } from "./useDirectory";

export function categoryCountText(category: Pick<CategoryView, "operations" | "manual">): string {
  const n = category.operations;
  if (n <= 0) return "нет операций";
  const manual = category.manual > 0 ? `, вручную ${category.manual}` : "";
  return `${n} ${plural(n, "операция", "операции", "операций")}${manual}`;
}

function KindSelect({
  value,
  onChange,
  disabled,
}: {
  value: CategoryKind;
  onChange: (kind: CategoryKind) => void;
  disabled?: boolean;
}) {
  return (
    <Select
      aria-label="Вид категории"
      title={KINDS.find((k) => k.kind === value)?.explanation}
      className="w-auto"
      value={value}
      disabled={disabled}
      onChange={(e) => onChange(e.target.value as CategoryKind)}
    >
      {KINDS.map((k) => (
        <option key={k.kind} value={k.kind}>
          {k.label}
        </option>
      ))}
    </Select>
  );
}

function AddCategoryForm({ edit }: { edit: DirectoryState["edit"] }) {
  const [name, setName] = useState("");
  const [kind, setKind] = useState<CategoryKind>("spending");
  const { busy, error, act } = useAction();
  const submit = async (e: FormEvent) => {
    e.preventDefault();
    const trimmed = name.trim();
    if (!trimmed) return;
    if (await act(() => edit({ op: "add_category", name: trimmed, kind }))) setName("");
  };
  return (
    <form className="flex flex-col gap-1" onSubmit={(e) => void submit(e)}>
      <div className="flex flex-wrap items-center gap-2">
        <Input className="w-[300px]" placeholder="Новая категория, например «Дети»" value={name} onChange={(e) => setName(e.target.value)} />
        <KindSelect value={kind} onChange={setKind} />
        <Button type="submit" disabled={busy || !name.trim()}>
          <Plus size={14} /> Добавить
        </Button>
        <InfoTip
          title="Правила категорий"
          text={`${RULE_SYNTAX} Операции без правила — «Прочее»; у любой операции категорию можно выбрать вручную в ленте.`}
        />
      </div>
      {error ? <div className="text-[12px] text-critical">{error}</div> : null}
    </form>
  );
}

function CategoryRow({ category, state }: { category: CategoryView; state: DirectoryState }) {
  const { edit, run } = state;
  const system = category.code != null;
  return (
    <div className="flex items-start gap-3 border-b border-line-soft py-2 last:border-b-0" data-category={category.id}>
      <div className="w-[220px] shrink-0">
        <div className="flex items-center gap-1.5 text-[13px] font-medium">
          <InlineRename
            value={category.name}
            label="Переименовать"
            onSave={(name) => edit({ op: "update_category", id: category.id, name, kind: category.kind })}
          />
          {system ? (
            <Tip title="Системная категория" text="Расчёты узнают её по коду: переименовать можно, удалить нельзя.">
              <span>
                <Badge>системная</Badge>
              </span>
            </Tip>
          ) : null}
        </div>
        <div className="text-[12px] text-ink-3">{categoryCountText(category)}</div>
      </div>
      <div className="min-w-0 flex-1">
        <AliasList
          aliases={category.rules}
          noun="правило"
          placeholder="текст, re:шаблон, mcc:5411"
          onAdd={(pattern) => edit({ op: "add_category_rule", category: category.id, pattern })}
          onDelete={(id) => void run({ op: "delete_category_rule", id }, `у «${category.name}»`)}
        />
      </div>
      <div className="flex shrink-0 items-center gap-1">
        {category.code === "own" ? (
          <Tip title="Без пары" text="Деньги ушли на свой счёт без выписок: не трата и не доход.">
            <span className="text-[12px] text-ink-3">без пары</span>
          </Tip>
        ) : (
          <KindSelect
            value={category.kind}
            disabled={system}
            onChange={(kind) => void run({ op: "update_category", id: category.id, name: category.name, kind })}
          />
        )}
        {system ? (
          <span className="w-7" />
        ) : (
          <ConfirmButton
            variant="ghost"
            size="icon"
            aria-label="Удалить категорию"
            onConfirm={() => void run({ op: "delete_category", id: category.id }, `«${category.name}»`)}
          >
            <Trash2 size={13} />
          </ConfirmButton>
        )}
      </div>
    </div>
  );
}

function sentence(text: string): string {
  return `${text.charAt(0).toUpperCase()}${text.slice(1)}.`;
}

export function CategoriesTab({ categories, state }: { categories: CategoryView[]; state: DirectoryState }) {
  return (
    <div className="flex flex-col gap-4">
      <AddCategoryForm edit={state.edit} />
      {KINDS.map(({ kind, label, explanation }) => {
        const list = categories.filter((c) => c.kind === kind);
        if (list.length === 0) return null;
        return (
          <section key={kind}>
            <h2 className="flex items-center gap-1 text-[12px] font-semibold text-ink-2">
              {label}
              <InfoTip title={label} text={sentence(explanation)} />
            </h2>
            <div className="flex flex-col">
              {list.map((c) => (
                <CategoryRow key={c.id} category={c} state={state} />
              ))}
            </div>
          </section>
        );
      })}
    </div>
  );
}
