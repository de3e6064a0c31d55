// The portfolio's structure by class, issuer, rating, term and coupon, and what a default of each
// issuer would cost.
import { TriangleAlert } from "lucide-react";
import { dottedDate, kopecks } from "../../core/format";
import type { RiskView, StructureGroup } from "../../core/types";
import { BarList } from "../../kit/charts/BarList";
import { cn } from "../../kit/cn";
import { Badge } from "../../kit/controls";
import { Card, CardHeader } from "../../kit/layout";
import { LabelWithTip, Tip } from "../../kit/Tip";
import { wholeIn } from "./invest";

function shareText(share: number, digits = 0): string {
  return `${share.toFixed(digits).replace(".", ",")} %`;
}

export function StructureCard({ groups, warnings, day }: { groups: StructureGroup[]; warnings: string[]; day: string | null }) {
  return (
    <Card className="flex flex-col gap-3 p-4" data-card="structure">
      <CardHeader
        title={
          <LabelWithTip
            title="Доли портфеля"
            text="Класс и эмитент — доли всего портфеля (облигации, фонды, акции, деньги); рейтинг, срок до погашения и купон — доли только облигаций. Предупреждение — больше 25 % портфеля у одного эмитента (кроме ОФЗ) или больше 20 % бумаг высокого риска."
          >
            Структура
          </LabelWithTip>
        }
        aside={day ? <span>на {dottedDate(day)}</span> : null}
      />
      {warnings.map((w) => (
        <div key={w} className="flex items-center gap-1.5 text-[12px] text-warning">
          <TriangleAlert size={13} /> {w}
        </div>
      ))}
      <div className="grid gap-5 @xl/area:grid-cols-2">
        {groups.map((g) => {
          const base = g.bonds ? "облигаций" : "портфеля";
          return (
            <div key={g.title} className="flex min-w-0 flex-col gap-1.5">
              <div className="text-[12px] font-semibold">
                {g.title} <span className="font-normal text-ink-3">· % {base}</span>
              </div>
              <BarList
                items={g.items.map((i) => ({
                  key: i.label,
                  label: i.label,
                  value: Number(i.value),
                  display: shareText(i.share),
                  hint: `${i.label}: ${wholeIn(i.value)}, ${shareText(i.share, 1)} ${base}`,
                }))}
              />
            </div>
          );
        })}
      </div>
    </Card>
  );
}

function HeaderTip({ title, text, children }: { title: string; text: string; children: string }) {
  return (
    <Tip title={title} text={text}>
      <span tabIndex={0} className="underline decoration-dotted underline-offset-2">
        {children}
      </span>
    </Tip>
  );
}

function RatingCell({ r }: { r: RiskView }) {
  if (r.state) return <>госдолг</>;
  return (
    <span className="inline-flex items-center gap-1.5">
      {r.rating ?? "нет рейтинга"}
      {r.risk ? (
        <Tip title="Уровень риска" text="Оценка брокера: низкий, средний или высокий.">
          <span>
            <Badge tone={r.risk === "высокий" ? "warning" : "neutral"}>{r.risk}</Badge>
          </span>
        </Tip>
      ) : null}
    </span>
  );
}

// The private issuer whose default would cost the most; the first of equals.
export function largestRisk(risk: RiskView[]): RiskView | null {
  return risk.filter((r) => !r.state).reduce<RiskView | null>((best, r) => (best == null || kopecks(r.at_risk) > kopecks(best.at_risk) ? r : best), null);
}

export function DefaultRiskCard({ risk, day }: { risk: RiskView[]; day: string | null }) {
  const largest = largestRisk(risk);
  return (
    <Card className="flex flex-col gap-3 p-4" data-card="default-risk">
      <CardHeader
        title={
          <LabelWithTip
            title="Как читать риск"
            text="Чем ниже рейтинг и выше доходность, тем выше риск: высокая доходность — плата рынка за него. Больше 10–15 % у одного негосударственного эмитента — повод разнести вложения. ОФЗ — государство, риск минимален."
          >
            Риск дефолта
          </LabelWithTip>
        }
        aside={<span>{day ? `на ${dottedDate(day)} · ` : ""}если эмитент перестанет платить сегодня</span>}
      />
      <div className="overflow-x-auto">
        <table className="w-full text-[13px]">
          <thead>
            <tr className="text-left text-[12px] text-ink-3">
              <th className="py-1 font-medium">Эмитент</th>
              <th className="py-1 text-right font-medium">
                <HeaderTip
                  title="Доля в облигациях"
                  text="От стоимости только облигаций, без фондов, акций и денег — поэтому больше, чем доля эмитента в «Структуре», где база — весь портфель."
                >
                  % облигаций
                </HeaderTip>
              </th>
              <th className="hidden py-1 pl-3 font-medium @xl/area:table-cell">Рейтинг · риск</th>
              <th className="py-1 text-right font-medium">
                <HeaderTip title="Не вернётся" text="Уплачено минус уже полученные купоны, не меньше 0. На деле при дефолте обычно возвращается часть долга, но не сразу.">
                  Не вернётся
                </HeaderTip>
              </th>
              <th className="hidden py-1 text-right font-medium @xl/area:table-cell">
                <HeaderTip title="Не придёт по графику" text="Купоны и номинал, которые эмитент должен выплатить по графику.">
                  Не придёт по графику
                </HeaderTip>
              </th>
            </tr>
          </thead>
          <tbody>
            {risk.map((r) => (
              <tr key={r.issuer} className="border-t border-line-soft" data-issuer={r.issuer}>
                <td className="py-1.5">
                  {r.issuer}
                  {r.state ? " · государство" : ""}
                  <div className="text-[12px] text-ink-3 @xl/area:hidden">
                    <RatingCell r={r} />
                  </div>
                </td>
                <td className="num py-1.5 text-right">{shareText(r.share)}</td>
                <td className="hidden py-1.5 pl-3 @xl/area:table-cell">
                  <RatingCell r={r} />
                </td>
                <td className={cn("num py-1.5 text-right", r.state && "text-ink-3")}>{wholeIn(r.at_risk)}</td>
                <td className="num hidden py-1.5 text-right @xl/area:table-cell">{wholeIn(r.to_come)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      </div>
      {largest ? (
        <div className="text-[13px] text-ink-2">
          Самый крупный негосударственный риск — {largest.issuer}: при дефолте сегодня не вернётся до {wholeIn(largest.at_risk)}.
        </div>
      ) : null}
    </Card>
  );
}
