// "Полнота данных": unmatched own transfers, own accounts without statements, and gaps.
import { useState } from "react";
import { useBooks } from "../../core/books";
import { api } from "../../core/bridge";
import { dayText, formatMoney, kopecks, kopecksText } from "../../core/format";
import { HighlightNumbers } from "../../core/HighlightNumbers";
import { useData } from "../../core/hooks";
import { useNavigation, type Gap } from "../../core/navigation";
import type { UnmatchedGroup, Untracked } from "../../core/types";
import { cn } from "../../kit/cn";
import { Button, LinkButton } from "../../kit/controls";
import { AutoGrid, Card, CardHeader, ErrorBox, Loading, PageBody, PageHeader, Stat } from "../../kit/layout";
import { InfoTip, Tip } from "../../kit/Tip";
import { SelectedOperationPanel, useSelectedOperation } from "../../operations/OperationPanel";
import { StartHere } from "../../shell/StartHere";
import { GapList } from "./GapList";
import { UntrackedDialog } from "./UntrackedDialog";

function whole(amount: string): string {
  return formatMoney(amount, "RUB", { whole: true });
}

const UNMATCHED_TIP =
  "Свой перевод, у которого не нашлась вторая сторона: счёт, куда ушли или откуда пришли деньги, в Ворнелок не загружен (вклад, карта другого банка) или его выписки за эти дни нет. Пока её нет, капитал занижен на ушедшее и завышен на пришедшее; траты и доходы это не искажает. Здесь — за всё время данных; на Обзоре — за выбранный период.";

function UntrackedCard({ untracked }: { untracked: Untracked }) {
  const { navigate } = useNavigation();
  if (untracked.count <= 0) return null;
  const open = async (label: string) => {
    const party = (await api.directory().catch(() => null))?.parties.find((p) => p.label === label);
    navigate({ page: "directory", party: party?.id });
  };
  const flows = (a: { in_rub: string; out_rub: string }, lead: string) => [
    kopecks(a.out_rub) > 0n ? `${lead}ушло ${whole(a.out_rub)}` : null,
    kopecks(a.in_rub) > 0n ? `${lead}пришло ${whole(a.in_rub)}` : null,
  ];
  return (
    <Card className="flex flex-col gap-2 p-4" data-card="untracked">
      <CardHeader
        title={
          <span className="flex items-center gap-1">
            На свои счета без выписок · {untracked.count}
            <InfoTip
              title="Свой счёт без выписок"
              text="Счета, которые вы отметили своими, хотя их выписок нет. Переводы на них — свои: не трата и не доход; о второй стороне они не напоминают и в счётчики выше не входят. Капитал без их остатков неполон."
            />
          </span>
        }
      />
      <div className="num text-[13px] text-ink-2">{flows(untracked, "").filter(Boolean).join(" · ")}</div>
      {untracked.accounts.map((a) => (
        <div key={a.label} className="text-[13px]">
          <LinkButton onClick={() => void open(a.label)}>{a.label}</LinkButton>
          <span className="num text-ink-2">
            {a.bank ? ` · ${a.bank}` : ""} · {a.count}
            {flows(a, " · ").filter(Boolean).join("")}
          </span>
        </div>
      ))}
    </Card>
  );
}

function UnmatchedGroups({
  groups,
  today,
  selected,
  onSelect,
}: {
  groups: UnmatchedGroup[];
  today: string;
  selected: number | null;
  onSelect: (group: UnmatchedGroup, id: number) => void;
}) {
  const { navigate } = useNavigation();
  const { changed } = useBooks();
  const [chosen, setChosen] = useState(0);
  const [dialog, setDialog] = useState(false);
  const group = groups[Math.min(chosen, groups.length - 1)];
  const loadTip = group.bank_id
    ? `Вторая сторона — счёт в банке ${group.source}. Загрузите его выписку за эти дни: переводы найдут пару и перестанут быть «без пары».`
    : "Загрузите выписку счёта, куда ушли или откуда пришли деньги: переводы найдут пару и перестанут быть «без пары».";
  return (
    <div className="grid gap-4 @3xl/page:grid-cols-[320px_1fr]">
      <Card className="max-h-[280px] overflow-y-auto p-1.5 @3xl/page:max-h-[640px]" data-card="groups">
        {groups.map((g, i) => (
          <button
            key={`${g.account}-${g.source}`}
            type="button"
            className={cn("flex w-full items-start justify-between gap-3 rounded-md px-2.5 py-2 text-left hover:bg-hover", g === group && "bg-selected hover:bg-selected")}
            onClick={() => setChosen(i)}
          >
            <span className="min-w-0">
              <span className="block truncate text-[13px]">{g.name}</span>
              <span className="block truncate text-[12px] text-ink-3" title={`${g.bank ? `банк: ${g.source}` : g.source} · ${g.count}`}>
                {g.bank ? `банк: ${g.source}` : <HighlightNumbers text={g.source} />} · {g.count}
              </span>
            </span>
            <span className="num shrink-0 text-[12px]">{whole(kopecksText(kopecks(g.in_rub) + kopecks(g.out_rub)))}</span>
          </button>
        ))}
      </Card>
      <Card className="flex min-w-0 flex-col gap-3 p-4" data-card="group">
        <CardHeader
          title={`${group.name} · ${group.bank ? `банк ${group.source}` : group.source}`}
          aside={<span className="num">{rangeOf(group, today)}</span>}
        />
        <div className="num flex flex-wrap gap-x-4 text-[13px] text-ink-2">
          {kopecks(group.out_rub) > 0n ? <span>Ушло без пары {whole(group.out_rub)}</span> : null}
          {kopecks(group.in_rub) > 0n ? <span>Пришло без пары {whole(group.in_rub)}</span> : null}
        </div>
        <div className="flex flex-wrap gap-2">
          <Tip title="Загрузить выписку счёта" text={loadTip}>
            <Button variant="ghost" size="sm" onClick={() => navigate({ page: "statements", bank: group.bank_id ?? undefined })}>
              Загрузить выписку счёта…
            </Button>
          </Tip>
          <Tip
            title="Свой счёт без выписок"
            text="Счёт ваш, но выписки по нему вы не ведёте: переводы останутся своими (не трата и не доход), но перестанут напоминать о второй стороне."
          >
            <Button variant="ghost" size="sm" onClick={() => setDialog(true)}>
              Это мой счёт без выписок…
            </Button>
          </Tip>
        </div>
        <table className="w-full text-[13px]">
          <thead>
            <tr className="text-left text-[12px] text-ink-3">
              <th className="py-1.5 font-medium">Дата</th>
              <th className="py-1.5 font-medium">Операция</th>
              <th className="py-1.5 text-right font-medium">Сумма</th>
            </tr>
          </thead>
          <tbody>
            {group.ops.map((op) => (
              <tr
                key={op.id}
                tabIndex={0}
                data-row-id={op.id}
                aria-selected={selected === op.id}
                className={cn("border-t border-line-soft outline-none hover:bg-hover focus-visible:bg-hover", selected === op.id && "bg-selected")}
                onClick={() => onSelect(group, op.id)}
                onKeyDown={(e) => {
                  if (e.key === "Enter" || e.key === " ") {
                    e.preventDefault();
                    onSelect(group, op.id);
                  }
                }}
              >
                <td className="py-1.5 whitespace-nowrap">{dayText(op.date, today)}</td>
                <td className="py-1.5 [overflow-wrap:anywhere]">
                  <HighlightNumbers text={op.text} />
                </td>
                <td className="num py-1.5 text-right whitespace-nowrap">{formatMoney(op.amount, op.currency, { sign: true })}</td>
              </tr>
            ))}
          </tbody>
        </table>
        <UntrackedDialog group={group} open={dialog} onOpenChange={setDialog} onSaved={changed} />
      </Card>
    </div>
  );
}

function rangeOf(group: UnmatchedGroup, today: string): string {
  return group.first === group.last ? dayText(group.first, today) : `${dayText(group.first, today)} – ${dayText(group.last, today)}`;
}

export function CompletenessPage({ gap }: { gap?: Gap }) {
  const { overview, today, version, changed } = useBooks();
  const { data, error } = useData(() => api.completeness(), [version]);
  const { selected, setSelected, close } = useSelectedOperation();
  const [selectError, setSelectError] = useState<unknown>(null);
  const accounts = overview?.accounts ?? [];

  const select = async (group: UnmatchedGroup, id: number) => {
    const op = group.ops.find((o) => o.id === id)!;
    try {
      const page = await api.operations({ start: op.date, end: op.date, account: group.account });
      const found = page.items.find((item) => item.id === id);
      if (!found) throw new Error("операция не найдена — данные изменились, обновите раздел");
      setSelectError(null);
      setSelected(found);
    } catch (failure) {
      setSelectError(failure);
    }
  };

  const body = () => {
    if (!data) return error ? null : <Loading />;
    if (overview && accounts.length === 0) {
      return (
        <StartHere title="Здесь будет видно, каких данных не хватает" text="Загрузите выписки — появятся переводы без пары и пропуски между выписками." />
      );
    }
    return (
      <div className="flex flex-col gap-4">
        <Card className="p-4">
          <AutoGrid>
            <Stat
              label={
                <span className="flex items-center gap-1">
                  Переводов без пары <InfoTip title="Перевод без пары" text={UNMATCHED_TIP} />
                </span>
              }
              value={data.count}
              note={`с начала данных, ${dayText(data.start, today)}`}
            />
            <Stat label="Ушло без пары" value={whole(data.out_rub)} note="на счета без выписок" />
            <Stat label="Пришло без пары" value={whole(data.in_rub)} note="со счетов без выписок" />
          </AutoGrid>
        </Card>
        <UntrackedCard untracked={data.untracked} />
        {data.missing_rates.length ? (
          <div className="text-[13px] text-warning">
            Нет курса ЦБ: {data.missing_rates.join(", ")} — эти переводы в рублёвые суммы не вошли.
          </div>
        ) : null}
        {data.groups.length ? (
          <UnmatchedGroups groups={data.groups} today={today} selected={selected?.id ?? null} onSelect={(g, id) => void select(g, id)} />
        ) : (
          <Card className="p-4 text-[13px]">У всех своих переводов есть вторая сторона</Card>
        )}
        <GapList gaps={data.gaps} accounts={accounts} today={today} focus={gap} onImported={changed} />
      </div>
    );
  };

  return (
    <div className="@container/page relative flex min-h-0 flex-1">
      <PageBody>
        <PageHeader title="Полнота данных" subtitle="переводы без второй стороны и пропуски между выписками" />
        <ErrorBox error={error ?? selectError} />
        {body()}
      </PageBody>
      <SelectedOperationPanel op={selected} onClose={close} />
    </div>
  );
}
