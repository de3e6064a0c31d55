// "Поступления и траты по месяцам": averages over full months, the savings share and a bar per
// month that opens the overview for that month.
import type { ReactNode } from "react";
import { useBooks } from "../../core/books";
import { compactNumber, kopecks } from "../../core/format";
import { useNavigation } from "../../core/navigation";
import { periodOf } from "../../core/period";
import type { AnalyticsMonth } from "../../core/types";
import { BarChart } from "../../kit/charts/BarChart";
import { AutoGrid, Card, CardHeader, Stat } from "../../kit/layout";
import { LabelWithTip } from "../../kit/Tip";
import { fullAverage, fullMonths, monthLabel, monthTitle, savingsShare, wholeRub } from "./analytics";

const INCOME = "var(--series-1)";
const SPENDING = "var(--series-2)";

export function TipRow({ label, color, children }: { label: string; color?: string; children: ReactNode }) {
  return (
    <div className="flex items-center justify-between gap-2">
      <span className="flex items-center gap-1.5 text-ink-2">
        {color ? <span className="h-2 w-2 rounded-sm" style={{ background: color }} /> : null}
        {label}
      </span>
      <span className="num">{children}</span>
    </div>
  );
}

function MonthTip({ month }: { month: AnalyticsMonth }) {
  const income = Number(month.income_rub);
  const spending = Number(month.spending_rub);
  return (
    <div className="flex flex-col gap-0.5">
      <div className="text-[11px] text-ink-3">{monthTitle(month)}</div>
      <TipRow label="Поступления" color={INCOME}>
        {wholeRub(income)}
      </TipRow>
      <TipRow label="Траты" color={SPENDING}>
        {wholeRub(spending)}
      </TipRow>
      <TipRow label="Остаток">
        {wholeRub(income - spending)}
        {income > 0 ? ` · ${savingsShare(income, spending)}` : ""}
      </TipRow>
      {kopecks(month.outside_rub) !== 0n ? <TipRow label="Вне итогов">{wholeRub(Number(month.outside_rub), true)}</TipRow> : null}
    </div>
  );
}

export function MonthsCard({ months }: { months: AnalyticsMonth[] }) {
  const { setPeriod, today } = useBooks();
  const { navigate } = useNavigation();
  const income = fullAverage(months, (m) => Number(m.income_rub));
  const spending = fullAverage(months, (m) => Number(m.spending_rub));
  const full = fullMonths(months).length || months.length;
  return (
    <Card className="flex flex-col gap-4 p-4" data-card="months">
      <CardHeader
        title={
          <LabelWithTip title="Как читать" text="Средние и доля сбережений — за полные месяцы; неполный месяц бледнее. Столбец открывает Обзор за этот месяц.">
            Поступления и траты по месяцам
          </LabelWithTip>
        }
        aside={<span>среднее за {full} полн. мес.</span>}
      />
      <AutoGrid min={140}>
        <Stat label="Поступления в месяц" value={wholeRub(income)} />
        <Stat label="Траты в месяц" value={wholeRub(spending)} />
        <Stat label="Остаётся в месяц" value={wholeRub(income - spending)} />
        <Stat label="Доля сбережений" value={savingsShare(income, spending)} note="от поступлений" />
      </AutoGrid>
      <BarChart
        series={[
          { key: "income", label: "Поступления", color: INCOME },
          { key: "spending", label: "Траты", color: SPENDING },
        ]}
        groups={months.map((m, i) => ({
          key: m.month,
          label: monthLabel(m.start, i),
          values: [Number(m.income_rub), Number(m.spending_rub)],
          faded: m.partial,
        }))}
        yLabel={compactNumber}
        tip={(g) => <MonthTip month={months.find((m) => m.month === g.key) as AnalyticsMonth} />}
        onPick={(g) => {
          const month = months.find((m) => m.month === g.key);
          if (!month) return;
          setPeriod(periodOf("month", month.start, today));
          navigate({ page: "overview" });
        }}
      />
    </Card>
  );
}
