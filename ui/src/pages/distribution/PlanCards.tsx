// The plan cards of a payout: the current one with its transfers and marks, the next one with
// balances, transfers and what remains after them.
import { kopecks, kopecksText, dayText } from "../../core/format";
import { Money } from "../../core/Money";
import type { AccountParamView, LineView, PlanView } from "../../core/types";
import { cn } from "../../kit/cn";
import { Badge, Button, LinkButton } from "../../kit/controls";
import { Card, CardHeader, EmptyState } from "../../kit/layout";
import { InfoTip, LabelWithTip, Tip } from "../../kit/Tip";
import {
  doneCount, isNegative, leftToTransfer, markLabel, neededFromPayout, planTitle, ruleText, STATUSES, transferText, whole,
} from "./distribution";
import { Cell, PlanTable } from "./PlanTable";

export type EnterBalance = (account: string, day: string) => void;

function WholeMoney({ amount, strong }: { amount: string; strong?: boolean }) {
  return <Money amount={amount} whole className={strong ? "font-semibold" : undefined} />;
}

function Unknown({ children }: { children: string }) {
  return <span className="text-ink-3">{children}</span>;
}

export function PayoutSummaryLine({ plan, today }: { plan: PlanView; today: string }) {
  return (
    <div className="flex flex-col gap-0.5 text-[13px] text-ink-2">
      <div className="flex flex-wrap items-center gap-1">
        Выплата {plan.salary_estimated ? "≈" : "="}{" "}
        {plan.salary != null ? <WholeMoney amount={plan.salary} strong /> : <Unknown>неизвестна</Unknown>}
        {plan.salary_estimated ? (
          <InfoTip
            title="Оценка выплаты"
            text="Последняя выплата источника за тот же день месяца, а если такой не было — последняя. Точная сумма — когда выплата придёт."
          />
        ) : null}
      </div>
      <div>
        Доступно = остаток{" "}
        {plan.income_before != null ? <WholeMoney amount={plan.income_before} /> : <Unknown>неизвестен</Unknown>}{" "}
        <span className="text-ink-3">на {dayText(plan.before_day, today)}</span> + выплата
        {plan.available != null ? (
          <>
            {" "}= <WholeMoney amount={plan.available} strong />
          </>
        ) : null}
      </div>
    </div>
  );
}

export function LineMark({
  line,
  plan,
  onEnterBalance,
  onParams,
}: {
  line: LineView;
  plan: PlanView;
  onEnterBalance: EnterBalance;
  onParams: () => void;
}) {
  if (line.status === "unknown") {
    if (line.kind === "expense" && line.before == null && line.account) {
      const account = line.account;
      return (
        <Button variant="ghost" size="sm" className="text-accent-ink" onClick={() => onEnterBalance(account, line.before_on ?? plan.before_day)}>
          нет остатка · ввести остаток
        </Button>
      );
    }
    if (line.plan == null) return <span className="text-[12px] text-ink-3">посчитается после ввода остатков</span>;
    return (
      <Button variant="ghost" size="sm" className="text-accent-ink" onClick={onParams}>
        счёт статьи не задан — указать
      </Button>
    );
  }
  if (!line.status) return null;
  return (
    <span className="inline-flex items-center gap-1.5">
      <Badge tone={STATUSES[line.status].tone}>{markLabel(line)}</Badge>
      {line.status === "partial" && line.remaining != null ? (
        <span className="num text-[12px] text-ink-2">осталось {whole(line.remaining)}</span>
      ) : null}
    </span>
  );
}

function positive(amount: string): string {
  return isNegative(amount) ? kopecksText(-kopecks(amount)) : amount;
}

export function CurrentPayoutCard({
  plan,
  accounts,
  today,
  onEnterBalance,
  onParams,
}: {
  plan: PlanView;
  accounts: AccountParamView[];
  today: string;
  onEnterBalance: EnterBalance;
  onParams: () => void;
}) {
  const lines = plan.lines.filter((l) => l.status != null);
  const { done, all } = doneCount(plan);
  const left = leftToTransfer(plan);
  const unknown = plan.lines.some((l) => l.status === "unknown");
  return (
    <Card className="flex flex-col gap-3 p-4" data-card="current-payout">
      <CardHeader
        title={
          <LabelWithTip title="Текущая выплата" text="Выплата остаётся текущей, пока по её плану не всё переведено; с приходом следующей — уходит в «Прошлые выплаты». Отметка — по своим переводам из загруженных выписок со дня выплаты до следующей, допуск — рубль: часть суммы — «частично», больше плана — «сделано».">
            {planTitle(plan, today)} — осталось перевести
          </LabelWithTip>
        }
        aside={
          <span>
            пришла {dayText(plan.day, today)}
            {plan.fact_to ? `; переводы по выпискам по ${dayText(plan.fact_to, today)}` : ""}
          </span>
        }
      />
      <PayoutSummaryLine plan={plan} today={today} />
      <PlanTable
        columns={[
          { title: "Перевод" },
          { title: "Правило" },
          { title: "Сумма", right: true },
          {
            title: "Переведено",
            right: true,
            tipTitle: "Переведено",
            tip: "Чистый приток своих переводов на счёт по выпискам за дни распределения; у снятия из накоплений — отток с них.",
          },
          { title: "Отметка" },
        ]}
      >
        {lines.map((l, i) => (
          <tr key={i} className={cn("border-t border-line-soft", l.status === "done" && "text-ink-2")} data-line={l.name}>
            <Cell>{transferText(l, plan, accounts)}</Cell>
            <Cell className="text-ink-2">{ruleText(l)}</Cell>
            <Cell right>{l.kind === "buffer" ? "—" : l.plan == null ? "не посчитать" : <WholeMoney amount={positive(l.plan)} />}</Cell>
            <Cell right>
              {l.kind === "buffer" || l.fact == null ? null : (
                <WholeMoney amount={isNegative(l.plan) ? kopecksText(-kopecks(l.fact)) : l.fact} />
              )}
            </Cell>
            <Cell>
              <LineMark line={l} plan={plan} onEnterBalance={onEnterBalance} onParams={onParams} />
            </Cell>
          </tr>
        ))}
      </PlanTable>
      <div className="text-[13px] text-ink-2">
        Сделано {done} из {all}
        {left > 0n ? (
          <>
            ; осталось перевести <span className="num font-semibold">{whole(kopecksText(left))}</span>
          </>
        ) : null}
        {unknown ? " — и строки, которые пока не проверить" : ""}.
      </div>
    </Card>
  );
}

export function PlanBalanceCell({ line, day, today, onEnterBalance }: { line: LineView; day: string; today: string; onEnterBalance: EnterBalance }) {
  if (line.before == null) {
    if (!line.account) return <span className="text-ink-3">нет остатка</span>;
    const account = line.account;
    return (
      <Tip
        title="Нет остатка"
        text={`Остатка счёта на ${dayText(day, today)} нет: выписки банка его не дают. Введите остаток из приложения банка — план пересчитается.`}
      >
        <LinkButton onClick={() => onEnterBalance(account, day)}>нет остатка · ввести</LinkButton>
      </Tip>
    );
  }
  return (
    <span className="inline-flex flex-col items-end">
      <WholeMoney amount={line.before} />
      {line.before_on && line.before_on !== day ? (
        <Tip title="Остаток на другой день" text="Выписки счёта заканчиваются раньше — остаток на последний день выписок.">
          <span tabIndex={0} className="text-[11px] text-ink-3">
            на {dayText(line.before_on, today)}
          </span>
        </Tip>
      ) : null}
    </span>
  );
}

function NeededLine({ plan }: { plan: PlanView }) {
  const needed = neededFromPayout(plan);
  if (needed == null) {
    return <>У части конвертов нет остатка — сумму из выплаты не посчитать: введите остаток в строке «нет остатка».</>;
  }
  if (needed > 0n) {
    return (
      <>
        Из выплаты нужно <span className="num font-semibold">{whole(kopecksText(needed))}</span> — остальное в накопления.
      </>
    );
  }
  return <>На счёте прихода уже хватает на конверты и статьи — вся выплата в накопления.</>;
}

export function NextPayoutCard({
  plan,
  following,
  today,
  onEnterBalance,
  onParams,
}: {
  plan: PlanView;
  following: boolean;
  today: string;
  onEnterBalance: EnterBalance;
  onParams: () => void;
}) {
  const before = dayText(plan.before_day, today);
  const savings = plan.lines.find((l) => l.kind === "savings");
  return (
    <Card className="flex flex-col gap-3 p-4" data-card="next-payout">
      <CardHeader
        title={
          <span className="flex items-center gap-1">
            {following ? "Следующая · " : ""}
            {planTitle(plan, today)}
            <InfoTip
              title="Как считается план"
              text={`Сколько перевести на каждый конверт и статью по остаткам на ${before}; накопления — остаток выплаты после них.`}
            />
          </span>
        }
        aside={
          <span>
            {plan.source ? `плановый день — ${dayText(plan.day, today)}; ` : "дни выплат не заданы; "}остатки на {before}
          </span>
        }
      />
      {!plan.has_params ? (
        <EmptyState
          title="Параметры распределения не заданы"
          text="Задайте роли счетов: куда приходит выплата, что пополнять и куда откладывать."
          action={
            <Button variant="primary" onClick={onParams}>
              Задать роли счетов
            </Button>
          }
        />
      ) : (
        <>
          {following ? (
            <div className="text-[12px] text-ink-3">
              Предварительно: пока переводы текущей выплаты не сделаны, остатки здесь их ещё включают.
            </div>
          ) : null}
          <PayoutSummaryLine plan={plan} today={today} />
          <PlanTable
            columns={[
              { title: "Счёт / статья" },
              {
                title: "Правило",
                tipTitle: "Правило",
                tip: "До лимита — доводит остаток до лимита; фикс. сумма — переводит её; по потребности — не пополняется при распределении.",
              },
              {
                title: `Остаток на ${before}`,
                right: true,
                tipTitle: "Остаток",
                tip: `Остаток счёта на конец ${before}: накануне выплаты, а если она позже — на сегодня. Выписки счёта кончаются раньше — на их последний день.`,
              },
              { title: "Перевести", right: true, tip: "Сколько перевести из выплаты на счёт или статью по правилу строки." },
              { title: "После", right: true, tip: "Остаток счёта сразу после переводов распределения." },
            ]}
          >
            {plan.lines
              .filter((l) => l.kind !== "savings")
              .map((l, i) => (
                <tr key={i} className="border-t border-line-soft" data-line={l.name}>
                  <Cell>{l.name}</Cell>
                  <Cell className="text-ink-2">{ruleText(l)}</Cell>
                  <Cell right>
                    {l.kind === "item" ? null : <PlanBalanceCell line={l} day={plan.before_day} today={today} onEnterBalance={onEnterBalance} />}
                  </Cell>
                  <Cell right>
                    {l.kind === "buffer" ? (
                      <span className="inline-flex flex-col items-end">
                        —<span className="text-[11px] text-ink-3">останется на счёте</span>
                      </span>
                    ) : l.mode === "on_demand" ? (
                      "—"
                    ) : l.plan != null ? (
                      <WholeMoney amount={l.plan} />
                    ) : (
                      "не посчитать"
                    )}
                  </Cell>
                  <Cell right>{l.kind === "item" || l.after == null ? null : <WholeMoney amount={l.after} />}</Cell>
                </tr>
              ))}
            {savings ? (
              <tr className="border-t border-line-soft" data-line={savings.name}>
                <Cell>{savings.name}</Cell>
                <Cell className="text-ink-2">остаток</Cell>
                <Cell />
                <Cell right>
                  {savings.plan == null ? (
                    "всё остальное"
                  ) : (
                    <>
                      {plan.salary_estimated ? "≈ " : ""}
                      <WholeMoney amount={savings.plan} />
                    </>
                  )}
                </Cell>
                <Cell />
              </tr>
            ) : null}
          </PlanTable>
          <div className="text-[13px] text-ink-2">
            <NeededLine plan={plan} />
          </div>
        </>
      )}
    </Card>
  );
}
