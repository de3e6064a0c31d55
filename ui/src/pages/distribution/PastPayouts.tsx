// "Прошлые выплаты": the payouts of half a year, each with its plan against the fact.
import { useState } from "react";
import { dayText } from "../../core/format";
import { Money } from "../../core/Money";
import { useNavigation } from "../../core/navigation";
import type { PlanView } from "../../core/types";
import { cn } from "../../kit/cn";
import { Button } from "../../kit/controls";
import { Card, CardHeader, EmptyState } from "../../kit/layout";
import { LabelWithTip, Tip } from "../../kit/Tip";
import { hasDiscrepancy, planTitle, ruleText, whole } from "./distribution";
import { Cell, PlanTable } from "./PlanTable";

function PayoutCard({ plan, today }: { plan: PlanView; today: string }) {
  const savings = plan.lines.find((l) => l.kind === "savings");
  return (
    <Card className="flex min-w-0 flex-col gap-3 p-4" data-card="past-payout">
      <CardHeader
        title={planTitle(plan, today)}
        aside={
          <span>
            пришла {dayText(plan.day, today)}
            {plan.fact_to && plan.fact_to !== plan.day ? `, переводы по ${dayText(plan.fact_to, today)}` : ""}
          </span>
        }
      />
      <div className="flex flex-wrap gap-x-6 gap-y-1 text-[13px] text-ink-2">
        <span>
          Зарплата <Money amount={plan.salary ?? "0"} whole className="font-semibold" />
        </span>
        {plan.available != null ? (
          <span>
            <Tip title="Доступно" text="Остаток счёта прихода до выплаты плюс сама выплата — из этого распределяются переводы.">
              <span tabIndex={0}>Доступно</span>
            </Tip>{" "}
            <Money amount={plan.available} whole className="font-semibold" />
          </span>
        ) : null}
        {savings?.fact != null ? (
          <span>
            В накопления <Money amount={savings.fact} whole className="font-semibold" />
          </span>
        ) : null}
      </div>
      {!plan.has_params ? (
        <div className="text-[12px] text-ink-3">Параметров на этот день не было — показан только факт: куда ушли деньги.</div>
      ) : null}
      <PlanTable
        columns={[
          { title: "Счёт / статья" },
          { title: "Правило" },
          { title: "План", right: true },
          {
            title: (
              <LabelWithTip title="Как считается факт" text="Чистый приток своих переводов со дня выплаты до дня перед следующей; у буфера — остаток счёта прихода после них. Жёлтым — расхождение с планом.">
                Факт
              </LabelWithTip>
            ),
            right: true,
          },
        ]}
      >
        {plan.lines.map((l, i) => (
          <tr key={i} className="border-t border-line-soft" data-line={l.name}>
            <Cell>{l.name}</Cell>
            <Cell className="text-ink-2">{ruleText(l)}</Cell>
            <Cell right>{l.plan != null ? <Money amount={l.plan} whole /> : "—"}</Cell>
            <Cell right className={cn(hasDiscrepancy(l) && "text-warning")}>
              {l.fact != null ? whole(l.fact) : "—"}
            </Cell>
          </tr>
        ))}
      </PlanTable>
    </Card>
  );
}

export function PastPayouts({ payouts, today }: { payouts: PlanView[]; today: string }) {
  const { navigate } = useNavigation();
  const [chosen, setChosen] = useState(0);
  if (payouts.length === 0) {
    return (
      <Card>
        <EmptyState
          title="Выплат за полгода не найдено"
          text="Отметьте источник «распределять» в справочнике (стороны)."
          action={
            <Button variant="primary" onClick={() => navigate({ page: "directory" })}>
              Открыть справочник
            </Button>
          }
        />
      </Card>
    );
  }
  const plan = payouts[Math.min(chosen, payouts.length - 1)];
  return (
    <div className="grid items-start gap-4 @3xl/area:grid-cols-[260px_1fr]">
      <Card className="max-h-[240px] overflow-y-auto p-1.5 @3xl/area:max-h-none">
        {payouts.map((p, i) => (
          <button
            key={`${p.day}-${p.source ?? ""}`}
            type="button"
            aria-pressed={p === plan}
            className={cn("flex w-full items-center justify-between gap-3 rounded-md px-2.5 py-1.5 text-left hover:bg-hover", p === plan && "bg-selected hover:bg-selected")}
            onClick={() => setChosen(i)}
          >
            <span className="min-w-0">
              <span className="block text-[13px]">{dayText(p.nominal ?? p.day, today)}</span>
              <span className="block truncate text-[11px] text-ink-3">{p.source}</span>
            </span>
            <span className="num shrink-0 text-[13px]">{p.salary != null ? whole(p.salary) : null}</span>
          </button>
        ))}
      </Card>
      <PayoutCard plan={plan} today={today} />
    </div>
  );
}
