// "Карты": the holders of card numbers, as operation texts show them.
import { Plus, Trash2 } from "lucide-react";
import { useState, type FormEvent } from "react";
import { useAction } from "../../core/hooks";
import type { CardView } from "../../core/types";
import { Button, Input } from "../../kit/controls";
import { ConfirmButton } from "../../kit/ConfirmButton";
import { InlineRename } from "../../kit/InlineRename";
import { InfoTip } from "../../kit/Tip";
import type { DirectoryState } from "./useDirectory";

function AddCardForm({ edit }: { edit: DirectoryState["edit"] }) {
  const [tail, setTail] = useState("");
  const [holder, setHolder] = useState("");
  const { busy, error, act } = useAction();
  const ready = tail.trim() !== "" && holder.trim() !== "";
  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (!ready) return;
    if (await act(() => edit({ op: "set_card", tail: tail.trim(), holder: holder.trim() }))) {
      setTail("");
      setHolder("");
    }
  };
  return (
    <form className="flex flex-col gap-1" onSubmit={(e) => void submit(e)}>
      <div className="flex flex-wrap items-center gap-2">
        <Input className="w-[90px]" inputMode="numeric" maxLength={4} placeholder="4 цифры" value={tail} onChange={(e) => setTail(e.target.value)} />
        <Input className="w-[260px]" placeholder="Чья карта, например «Жена»" value={holder} onChange={(e) => setHolder(e.target.value)} />
        <Button type="submit" disabled={busy || !ready}>
          <Plus size={14} /> Добавить
        </Button>
        <InfoTip
          title="Подписи карт"
          text="В тексте операций карта показывается цифрами и подписью — «карта Жена …1234»; карта не из списка — только цифрами."
        />
      </div>
      {error ? <div className="text-[12px] text-critical">{error}</div> : null}
    </form>
  );
}

export function CardsTab({ cards, state }: { cards: CardView[]; state: DirectoryState }) {
  const { edit, run } = state;
  return (
    <div className="flex flex-col gap-3">
      <AddCardForm edit={edit} />
      <div className="flex flex-col">
        {cards.map((c) => (
          <div key={c.tail} className="flex items-center gap-3 border-b border-line-soft py-1.5 text-[13px] last:border-b-0">
            <span className="num w-16 shrink-0 text-ink-2">…{c.tail}</span>
            <span className="min-w-0 flex-1">
              <InlineRename value={c.holder} label="Изменить подпись" onSave={(holder) => edit({ op: "set_card", tail: c.tail, holder })} />
            </span>
            <ConfirmButton
              variant="ghost"
              size="icon"
              aria-label="Удалить карту"
              onConfirm={() => void run({ op: "delete_card", tail: c.tail }, `…${c.tail}`)}
            >
              <Trash2 size={13} />
            </ConfirmButton>
          </div>
        ))}
      </div>
    </div>
  );
}
