// A new category, created and chosen for the operation at once; undo removes it again.
import { useEffect, useState } from "react";
import { api } from "../core/bridge";
import { useAction } from "../core/hooks";
import { useNotice } from "../core/notice";
import type { CategoryKind, OpView } from "../core/types";
import { Button, Field, Input } from "../kit/controls";
import { DialogFooter, DialogShell } from "../kit/DialogShell";
import { Segmented } from "../kit/Segmented";
import { allowedKinds, KINDS } from "./kinds";

export function NewCategoryDialog({
  op,
  previous,
  open,
  onOpenChange,
  onCreated,
  onUndone,
}: {
  op: OpView;
  previous: number | null;
  open: boolean;
  onOpenChange: (open: boolean) => void;
  onCreated: (id: number, name: string) => void;
  onUndone: () => void;
}) {
  const { notify } = useNotice();
  const kinds = KINDS.filter((k) => allowedKinds(op).includes(k.kind));
  const [name, setName] = useState("");
  const [kind, setKind] = useState<CategoryKind>(kinds[0].kind);
  const { busy, error, setError, act } = useAction();

  useEffect(() => {
    if (!open) return;
    setName("");
    setKind(kinds[0].kind);
    setError(null);
  }, [open]);

  const chosen = kinds.find((k) => k.kind === kind) ?? kinds[0];

  const create = () =>
    act(async () => {
      const trimmed = name.trim();
      const inverse = await api.editRegistry({ op: "add_category", name: trimmed, kind });
      let id = inverse?.op === "delete_category" ? Number(inverse.id) : null;
      if (id == null) id = (await api.directory()).categories.find((c) => c.name === trimmed)?.id ?? null;
      if (id == null) throw new Error("категория создана, но не найдена в справочнике");
      const created = id;
      await api.editRegistry({ op: "set_op_category", operation: op.id, category: created });
      notify({
        text: "Категория создана",
        detail: `«${trimmed}» выбрана у операции`,
        undo: async () => {
          await api.editRegistry({ op: "delete_category", id: created });
          if (previous != null) await api.editRegistry({ op: "set_op_category", operation: op.id, category: previous });
          onUndone();
        },
      });
      onOpenChange(false);
      onCreated(created, trimmed);
    });

  return (
    <DialogShell
      open={open}
      onOpenChange={onOpenChange}
      title="Новая категория"
      description="Категория появится в справочнике и сразу будет выбрана у этой операции."
    >
      <div className="flex flex-col gap-3">
        <Field text="Название">
          <Input value={name} placeholder="например, Дача" onChange={(e) => setName(e.target.value)} />
        </Field>
        <div className="flex flex-col gap-1.5">
          <Segmented
            label="Вид категории"
            value={kind}
            onChange={setKind}
            items={kinds.map((k) => ({ value: k.kind, label: k.label, hint: k.explanation }))}
          />
          <div className="text-[12px] text-ink-3">
            {chosen.label}: {chosen.explanation}
          </div>
        </div>
        <DialogFooter error={error} onCancel={() => onOpenChange(false)}>
          <Button variant="primary" disabled={busy || !name.trim()} onClick={() => void create()}>
            Создать и выбрать
          </Button>
        </DialogFooter>
      </div>
    </DialogShell>
  );
}
