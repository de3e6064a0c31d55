// "Стороны": the form that adds a party and one row per party with its names and badges.
import { Plus } from "lucide-react";
import { useState, type FormEvent } from "react";
import { useAction } from "../../core/hooks";
import type { CategoryView, PartyView } from "../../core/types";
import { cn } from "../../kit/cn";
import { Badge, Button, Input, Select } from "../../kit/controls";
import { InfoTip, Tip } from "../../kit/Tip";
import { patternWords } from "./patterns";
import type { DirectoryState } from "./useDirectory";

export function payDaysText(days: string): string {
  return days.replace(/\s*,\s*/g, ", ");
}

export function AddPartyForm({ edit }: { edit: DirectoryState["edit"] }) {
  const [label, setLabel] = useState("");
  const [incoming, setIncoming] = useState("income");
  const { busy, error, act } = useAction();
  const submit = async (e: FormEvent) => {
    e.preventDefault();
    const trimmed = label.trim();
    if (!trimmed) return;
    if (await act(() => edit({ op: "add_party", label: trimmed, incoming }))) {
      setLabel("");
      setIncoming("income");
    }
  };
  return (
    <form className="flex flex-col gap-1" onSubmit={(e) => void submit(e)}>
      <div className="flex flex-wrap items-center gap-2">
        <Input
          className="w-[300px]"
          placeholder="Новая сторона: метка, например «Мама»"
          value={label}
          onChange={(e) => setLabel(e.target.value)}
        />
        <Select className="w-auto" aria-label="Входящие" value={incoming} onChange={(e) => setIncoming(e.target.value)}>
          <option value="income">входящие — доход</option>
          <option value="refund">входящие — возврат</option>
        </Select>
        <Button type="submit" disabled={busy || !label.trim()}>
          <Plus size={14} /> Добавить
        </Button>
        <InfoTip
          title="Стороны и их имена в выписках"
          text="Имя в выписках — текст, как его пишет банк; phone:79… — телефон в любой записи; re: — шаблон (регулярное выражение). Агент видит вместо найденного метку стороны. Щелчок по строке — имена в выписках, категория, входящие и распределение стороны."
        />
      </div>
      {error ? <div className="text-[12px] text-critical">{error}</div> : null}
    </form>
  );
}

function PartyBadges({ party, categories }: { party: PartyView; categories: CategoryView[] }) {
  const category = party.category == null ? null : categories.find((c) => c.id === party.category);
  return (
    <span className="flex shrink-0 flex-wrap items-center justify-end gap-1">
      {party.untracked ? (
        <Tip title="Свой счёт без выписок" text="Переводы на него и с него — свои (не трата и не доход), о второй стороне не напоминают.">
          <span>
            <Badge tone="accent">свой счёт{party.bank ? ` · ${party.bank}` : ""}</Badge>
          </span>
        </Tip>
      ) : null}
      {category ? <Badge>{category.name}</Badge> : null}
      {party.incoming === "refund" ? (
        <Tip title="Возврат" text="Входящие от стороны уменьшают траты на неё, а не считаются доходом.">
          <span>
            <Badge>возврат</Badge>
          </span>
        </Tip>
      ) : null}
      {party.distribute ? (
        <Tip title="Распределять" text="Источник выплат: его поступления распределяются по конвертам и статьям.">
          <span>
            <Badge tone="accent">распределять{party.pay_days ? ` · ${payDaysText(party.pay_days)}` : ""}</Badge>
          </span>
        </Tip>
      ) : null}
    </span>
  );
}

function PartyRow({
  party,
  categories,
  selected,
  onSelect,
}: {
  party: PartyView;
  categories: CategoryView[];
  selected: boolean;
  onSelect: () => void;
}) {
  const words = party.aliases.map((a) => patternWords(a.pattern).text).join(" · ");
  return (
    <div
      className={cn("flex cursor-default items-center gap-3 rounded-lg px-2 py-1.5 hover:bg-hover", selected && "bg-selected hover:bg-selected")}
      onClick={onSelect}
    >
      <div className="min-w-0 flex-1">
        <div className="flex items-center gap-2">
          <button
            type="button"
            data-row-id={`party-${party.id}`}
            aria-label={`Настройки: ${party.label}`}
            title={party.label}
            className="truncate rounded text-left text-[13px] font-medium outline-none focus-visible:ring-2 focus-visible:ring-accent-soft"
          >
            {party.label}
          </button>
          {party.owner ? (
            <Badge tone="accent">владелец</Badge>
          ) : (
            <span className="num text-[12px] text-ink-3">{party.operations > 0 ? party.operations : "—"}</span>
          )}
        </div>
        <div className="truncate text-[12px] text-ink-3" title={party.aliases.map((a) => a.pattern).join("\n")}>
          {words || "имён в выписках нет"}
        </div>
      </div>
      <PartyBadges party={party} categories={categories} />
    </div>
  );
}

export function PartiesTab({
  parties,
  categories,
  state,
  selected,
  onSelect,
}: {
  parties: PartyView[];
  categories: CategoryView[];
  state: DirectoryState;
  selected: number | null;
  onSelect: (id: number) => void;
}) {
  return (
    <div className="flex flex-col gap-3">
      <AddPartyForm edit={state.edit} />
      <div className="flex flex-col">
        {parties.map((p) => (
          <PartyRow key={p.id} party={p} categories={categories} selected={p.id === selected} onSelect={() => onSelect(p.id)} />
        ))}
      </div>
    </div>
  );
}
