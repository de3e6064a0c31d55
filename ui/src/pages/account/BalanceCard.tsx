// The balance over time, drawn for the chosen stretch; unconfirmed stretches dashed.
import { useState } from "react";
import { addDays, compactNumber, dayText, formatMoney } from "../../core/format";
import type { AccountView, Point } from "../../core/types";
import { LineChart } from "../../kit/charts/LineChart";
import { Card, CardHeader } from "../../kit/layout";
import { Segmented } from "../../kit/Segmented";
import { historyLabel } from "./account";

const SPANS = [
  { value: "90", label: "3 мес" },
  { value: "182", label: "6 мес" },
  { value: "365", label: "Год" },
  { value: "all", label: "Всё" },
];

export function BalanceCard({ account, points, today }: { account: AccountView; points: Point[]; today: string }) {
  const [span, setSpan] = useState("182");
  const from = span === "all" ? null : addDays(today, -Number(span));
  const shown = from ? points.filter((p) => p.day >= from) : points;
  return (
    <Card className="flex flex-col gap-3 p-4">
      <CardHeader title="Остаток" aside={<Segmented label="Период графика" value={span} onChange={setSpan} items={SPANS} />} />
      <LineChart
        points={shown.map((p) => ({ key: p.day, value: p.balance == null ? null : Number(p.balance), dashed: p.unknown }))}
        xLabel={(p) => historyLabel(p.key, shown.length)}
        yLabel={compactNumber}
        empty="Нет данных об остатке — введите остаток на дату"
        tip={(p) => {
          const point = shown.find((x) => x.day === p.key);
          return (
            <div className="flex flex-col gap-0.5">
              <span>{dayText(p.key, today)}</span>
              <span className="num font-medium">
                {point?.balance != null ? formatMoney(point.balance, account.currency) : "остаток неизвестен"}
              </span>
              {p.dashed ? <span className="text-warning">нет выписок — не подтверждено</span> : null}
            </div>
          );
        }}
      />
    </Card>
  );
}
