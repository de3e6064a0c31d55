// The result by the broker's operations per account and in total, and the value day by day.
import { compactNumber, dayText, dottedDate, formatMoney, kopecks, kopecksText, monthText } from "../../core/format";
import type { HistoryPoint, ResultView } from "../../core/types";
import { LineChart } from "../../kit/charts/LineChart";
import { cn } from "../../kit/cn";
import { Card, CardHeader } from "../../kit/layout";
import { percentText, wholeIn } from "./invest";
import { LabelWithTip } from "../../kit/Tip";

const ROWS: { label: string; field: keyof ResultView; signed: boolean }[] = [
  { label: "Вложено", field: "invested", signed: false },
  { label: "Выведено", field: "withdrawn", signed: false },
  { label: "Стоимость", field: "value", signed: false },
  { label: "Купоны", field: "coupons", signed: true },
  { label: "Дивиденды", field: "dividends", signed: true },
  { label: "Налоги", field: "taxes", signed: true },
  { label: "Комиссии", field: "fees", signed: true },
  { label: "Изменение цены", field: "price", signed: true },
];

function toneOf(amount: string): string {
  const k = kopecks(amount);
  return k > 0n ? "text-good" : k < 0n ? "text-critical" : "text-ink-2";
}

function resultAmount(amount: string, signed: boolean): string {
  if (kopecks(amount) === 0n) return "—";
  return formatMoney(amount, "RUB", { sign: signed });
}

export function ResultCard({ results }: { results: ResultView[] }) {
  return (
    <Card className="flex flex-col gap-3 p-4" data-card="result">
      <CardHeader
        title={
          <LabelWithTip
            title="Как считается итог"
            text="Стоимость — оценка брокера на день загрузки: бумаги и деньги на счёте, как в сводке. Итог = стоимость + выведено − вложено. Годовая доходность учитывает, когда вносились деньги (XIRR). Изменение цены — остаток итога: переоценка бумаг и результат продаж, включая НКД, уплаченный при покупке."
          >
            Результат по факту
          </LabelWithTip>
        }
        aside={<span>по операциям брокера</span>}
      />
      <div className="overflow-x-auto">
        <table className="w-full text-[13px]">
          <thead>
            <tr className="text-[12px] text-ink-3">
              <th />
              {results.map((r) => (
                <th key={r.label} className="px-2 py-1 text-right font-medium">
                  <div className="text-ink">{r.label}</div>
                  <div className="font-normal">
                    с {dottedDate(r.since)}
                    {r.day ? ` по ${dottedDate(r.day)}` : ""}
                  </div>
                </th>
              ))}
            </tr>
          </thead>
          <tbody>
            {ROWS.map((row) => (
              <tr key={row.label} className="border-t border-line-soft">
                <td className="py-1 text-ink-2">{row.label}</td>
                {results.map((r) => {
                  const amount = r[row.field] as string;
                  return (
                    <td key={r.label} className={cn("num px-2 py-1 text-right", row.signed && toneOf(amount))}>
                      {resultAmount(amount, row.signed)}
                    </td>
                  );
                })}
              </tr>
            ))}
            <tr className="border-t border-line">
              <td className="py-1.5 font-medium">Итог</td>
              {results.map((r) => (
                <td key={r.label} className="px-2 py-1.5 text-right">
                  <div className={cn("num font-medium", toneOf(r.total))}>{formatMoney(r.total, "RUB", { sign: true })}</div>
                  <div className="text-[12px] text-ink-3">
                    {percentText(r.total_pct)} · {percentText(r.xirr)} годовых
                  </div>
                </td>
              ))}
            </tr>
          </tbody>
        </table>
      </div>
    </Card>
  );
}

function difference(p: HistoryPoint): string {
  return kopecksText(kopecks(p.value) - kopecks(p.invested));
}

export function ValueHistoryCard({ points, today }: { points: HistoryPoint[]; today: string }) {
  const last = points[points.length - 1];
  return (
    <Card className="flex flex-col gap-3 p-4" data-card="value-history">
      <CardHeader
        title={
          <LabelWithTip
            title="Что входит в стоимость"
            text="Деньги и бумаги всех счетов брокера по дням. Бумаги — по цене закрытия дня, облигации с накопленным купонным доходом, поэтому в последний день стоимость может немного отличаться от оценки брокера в сводке. Рост в дни пополнений — внесённые деньги, а не доход. Справа: стоимость на последний день · внесено чистыми · разница — результат на день."
          >
            Стоимость по дням
          </LabelWithTip>
        }
        aside={
          last ? (
            <span className="num">
              на {dottedDate(last.day)}: {wholeIn(last.value)} · внесено {wholeIn(last.invested)} · {wholeIn(difference(last), "RUB", true)}
            </span>
          ) : null
        }
      />
      <LineChart
        points={points.map((p) => ({ key: p.day, value: Number(p.value) }))}
        yLabel={compactNumber}
        xLabel={(p, i) => (i > 0 && p.key.slice(0, 7) !== points[i - 1].day.slice(0, 7) ? monthText(p.key, true) : "")}
        tip={(p) => {
          const point = points.find((x) => x.day === p.key) as HistoryPoint;
          return (
            <div className="num flex flex-col gap-0.5">
              <div className="text-[11px] text-ink-3">{dayText(point.day, today)}</div>
              <div className="font-semibold">{wholeIn(point.value)}</div>
              <div>бумаги {wholeIn(point.securities)}</div>
              <div>деньги {wholeIn(point.cash)}</div>
              <div>
                внесено {wholeIn(point.invested)} · {wholeIn(difference(point), "RUB", true)}
              </div>
            </div>
          );
        }}
      />
    </Card>
  );
}
