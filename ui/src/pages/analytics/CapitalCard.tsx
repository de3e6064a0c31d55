// "Капитал" over the range: the line of daily capital, dashed where unconfirmed, with bands on
// months where money sat on accounts missing from the ledger.
import { useMemo } from "react";
import { compactNumber, dayText, formatMoney, kopecks, monthText } from "../../core/format";
import { useNavigation } from "../../core/navigation";
import type { AnalyticsMonth, CapitalPoint } from "../../core/types";
import { LineChart } from "../../kit/charts/LineChart";
import { LinkButton } from "../../kit/controls";
import { Card, CardHeader } from "../../kit/layout";
import { InfoTip, LabelWithTip } from "../../kit/Tip";
import { BIG_UNMATCHED_RUB, isBigUnmatched, wholeRub } from "./analytics";

// The first point that knows as many balances as the last one; when it is not the first point,
// the line starts low because accounts join the data.
export function completeFrom(capital: CapitalPoint[]): CapitalPoint | null {
  const last = capital[capital.length - 1];
  if (!last) return null;
  const point = capital.find((p) => p.missing.length <= last.missing.length) ?? null;
  return point === capital[0] ? null : point;
}

function PointTip({ point, month, today }: { point: CapitalPoint; month: AnalyticsMonth | undefined; today: string }) {
  return (
    <div className="flex flex-col gap-0.5">
      <div className="text-[11px] text-ink-3">{dayText(point.day, today)}</div>
      <div className="num text-[13px] font-semibold">≈ {wholeRub(Number(point.rub))}</div>
      {point.by_currency.length > 1
        ? point.by_currency.map((c) => (
            <div key={c.currency} className="num text-ink-2">
              {formatMoney(c.amount, c.currency, { whole: true })}
            </div>
          ))
        : null}
      {point.missing.length ? <div className="text-ink-3">без остатка: {point.missing.join(", ")}</div> : null}
      {point.unknown ? <div className="text-warning">нет выписок — не подтверждено</div> : null}
      {month && isBigUnmatched(month) ? (
        <div className="text-warning">
          счета, которых нет в Ворнелоке, за месяц: ушло {wholeRub(Number(month.unmatched_out_rub))}, пришло{" "}
          {wholeRub(Number(month.unmatched_in_rub))}
        </div>
      ) : null}
    </div>
  );
}

export function CapitalCard({ capital, months, today }: { capital: CapitalPoint[]; months: AnalyticsMonth[]; today: string }) {
  const { navigate } = useNavigation();
  const monthOf = useMemo(() => new Map(months.map((m) => [m.month, m])), [months]);
  const drawn = capital.some((p) => kopecks(p.rub) !== 0n || p.by_currency.length > 0);
  const points = drawn
    ? capital.map((p) => {
        const month = monthOf.get(p.day.slice(0, 7));
        return { key: p.day, value: Number(p.rub), dashed: p.unknown, flag: month != null && isBigUnmatched(month) };
      })
    : [];
  const first = capital[0];
  const last = capital[capital.length - 1];
  const flagged = points.some((p) => p.flag);
  const partialFrom = completeFrom(capital);
  return (
    <Card className="flex flex-col gap-3 p-4" data-card="capital-line">
      <CardHeader
        title={
          <LabelWithTip title="Что такое капитал" text="Сумма остатков всех счетов ≈ ₽ по курсу ЦБ каждого дня; в подсказке на графике — по валютам. Пунктир — остаток какого-то счёта не подтверждён выписками.">
            Капитал
          </LabelWithTip>
        }
        aside={
          last && first ? (
            <span className="num">
              ≈ {wholeRub(Number(last.rub))} · {wholeRub(Number(last.rub) - Number(first.rub), true)} за период
            </span>
          ) : null
        }
      />
      <LineChart
        points={points}
        empty="Счетов с остатками пока нет — загрузите выписки"
        yLabel={compactNumber}
        xLabel={(p, i) => (i > 0 && p.key.slice(0, 7) !== points[i - 1].key.slice(0, 7) ? monthText(p.key, true) : "")}
        tip={(p) => {
          const point = capital.find((c) => c.day === p.key) as CapitalPoint;
          return <PointTip point={point} month={monthOf.get(p.key.slice(0, 7))} today={today} />;
        }}
      />
      <div className="flex flex-col gap-1 text-[12px] text-ink-3">
        {partialFrom ? (
          <div className="flex items-center gap-1">
            До {dayText(partialFrom.day, today)} остатки известны не у всех счетов
            <InfoTip
              title="Рост в начале графика"
              text="Рост в начале — появление счёта в данных, а не деньги: пока остатки известны не у всех счетов, линия ниже настоящей."
            />
          </div>
        ) : null}
        {flagged ? (
          <div className="flex flex-wrap items-center gap-1">
            Полосой — месяцы, где капитал неполон
            <InfoTip
              title="Полоса на графике"
              text={`Своих переводов без пары за месяц больше чем на ${wholeRub(BIG_UNMATCHED_RUB)}: деньги лежали на счетах, которых нет в Ворнелоке, — капитал в эти дни неполон.`}
            />
            <LinkButton onClick={() => navigate({ page: "completeness" })}>Полнота данных</LinkButton>
          </div>
        ) : null}
        {last && last.missing.length ? <div>Без остатка, в капитал не вошли: {last.missing.join(", ")}.</div> : null}
      </div>
    </Card>
  );
}
