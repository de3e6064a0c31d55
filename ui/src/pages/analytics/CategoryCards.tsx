// "Категории по месяцам" as a heat table of one side, and the detail of the shown category:
// its monthly bars and its main counterparties.
import { ListFilter } from "lucide-react";
import { useEffect, useRef } from "react";
import { useBooks } from "../../core/books";
import { compactNumber } from "../../core/format";
import { useNavigation } from "../../core/navigation";
import { periodOf } from "../../core/period";
import type { Analytics, CategorySeries } from "../../core/types";
import { BarChart } from "../../kit/charts/BarChart";
import { BarList } from "../../kit/charts/BarList";
import { HeatTable } from "../../kit/charts/HeatTable";
import { Button } from "../../kit/controls";
import { Card, CardHeader } from "../../kit/layout";
import { Segmented } from "../../kit/Segmented";
import { InfoTip, LabelWithTip, Tip } from "../../kit/Tip";
import { categoryLabel } from "../overview/overview";
import { fullMonths, monthLabel, monthTitle, operationsCount, wholeRub } from "./analytics";

export type Side = "spending" | "income";

const GROUP: Record<Side, string> = { spending: "трата", income: "поступление" };

function useOpenFeed(side: Side) {
  const { setPeriod } = useBooks();
  const { navigate } = useNavigation();
  return (category: string, period: Parameters<typeof setPeriod>[0]) => {
    setPeriod(period);
    navigate({ page: "feed", filter: { group: GROUP[side], category } });
  };
}

export function CategoryMonthsCard({
  analytics,
  side,
  shown,
  onSide,
  onRow,
}: {
  analytics: Analytics;
  side: Side;
  shown: string | null;
  onSide: (side: Side) => void;
  onRow: (name: string) => void;
}) {
  const { today } = useBooks();
  const openFeed = useOpenFeed(side);
  const { months } = analytics;
  const rows = analytics[side].filter((r) => Number(r.total) !== 0);
  return (
    <Card className="flex flex-col gap-3 p-4" data-card="categories">
      <CardHeader
        title={
          <LabelWithTip title="Как читать" text="Яркость — относительно самого большого месяца категории; среднее — за полные месяцы. Строка открывает подробности категории ниже, ячейка — ленту категории за месяц.">
            Категории по месяцам
          </LabelWithTip>
        }
        aside={
          <Segmented
            label="Траты или поступления"
            value={side}
            onChange={onSide}
            items={[
              { value: "spending", label: "Траты" },
              { value: "income", label: "Поступления" },
            ]}
          />
        }
      />
      <HeatTable
        columns={months.map((m, i) => ({ key: m.month, label: monthLabel(m.start, i), faded: m.partial }))}
        tail={["В среднем за полный месяц", "Итого"]}
        empty="Нет операций за период"
        rows={rows.map((r) => {
          const label = categoryLabel(r);
          return {
            key: r.name,
            label,
            selected: r.name === shown,
            onPick: () => onRow(r.name),
            tail: [wholeRub(Number(r.average)), wholeRub(Number(r.total))],
            cells: months.map((m, i) => {
              const value = Number(r.months[i] ?? 0);
              return {
                value,
                display: value === 0 ? "—" : compactNumber(value),
                tip: `${label} · ${monthTitle(m)}: ${wholeRub(value)}`,
                onPick: value !== 0 ? () => openFeed(r.name, periodOf("month", m.start, today)) : undefined,
              };
            }),
          };
        })}
      />
    </Card>
  );
}

export function CategoryDetailCard({
  analytics,
  side,
  row,
  scroll,
}: {
  analytics: Analytics;
  side: Side;
  row: CategorySeries;
  scroll: number;
}) {
  const openFeed = useOpenFeed(side);
  const card = useRef<HTMLDivElement>(null);
  const { months } = analytics;
  const full = fullMonths(months).length;
  const label = categoryLabel(row);

  useEffect(() => {
    if (scroll === 0) return;
    const still = window.matchMedia("(prefers-reduced-motion: reduce)").matches;
    card.current?.scrollIntoView({ block: "nearest", behavior: still ? "auto" : "smooth" });
  }, [scroll]);

  const top = row.top.filter((m) => Number(m.rub) > 0);
  return (
    <div ref={card}>
    <Card className="flex flex-col gap-3 p-4" data-card="category-detail">
      <CardHeader
        title={label}
        aside={
          <Tip title="В ленте" text="Открыть операции этой категории за весь выбранный диапазон.">
            <Button
              variant="ghost"
              size="sm"
              onClick={() => openFeed(row.name, { kind: "custom", start: analytics.start, end: analytics.end })}
            >
              <ListFilter size={13} /> В ленте
            </Button>
          </Tip>
        }
      />
      <div className="grid gap-6 @3xl/area:grid-cols-[7fr_5fr]">
        <div className="flex min-w-0 flex-col gap-2">
          <div className="num text-[12px] text-ink-3">
            Итого {wholeRub(Number(row.total))} · в среднем {wholeRub(Number(row.average))}{" "}
            {full > 0 ? `за полный месяц (полных — ${full})` : "в месяц (полных месяцев нет — по всем)"}
          </div>
          <BarChart
            height={200}
            series={[{ key: "v", label: row.name, color: side === "spending" ? "var(--series-2)" : "var(--series-1)" }]}
            groups={months.map((m, i) => ({ key: m.month, label: monthLabel(m.start, i), values: [Number(row.months[i] ?? 0)], faded: m.partial }))}
            yLabel={compactNumber}
            tip={(g) => {
              const i = months.findIndex((m) => m.month === g.key);
              return (
                <div className="flex flex-col gap-0.5">
                  <div className="text-[11px] text-ink-3">{monthTitle(months[i])}</div>
                  <div className="num">{wholeRub(g.values[0])}</div>
                </div>
              );
            }}
          />
        </div>
        <div className="flex min-w-0 flex-col gap-2">
          <div className="flex items-center gap-1 text-[13px] font-semibold">
            Главные стороны
            <InfoTip title="Главные стороны" text="Метка справочника или магазин — суммы за выбранный диапазон." />
          </div>
          <BarList
            empty="Нет операций"
            items={top.map((m) => ({
              key: m.name,
              label: m.name,
              value: Number(m.rub),
              display: wholeRub(Number(m.rub)),
              hint: `${m.name}: ${wholeRub(Number(m.rub))}, ${operationsCount(m.count)}`,
            }))}
          />
          {row.rest ? (
            <div className="flex justify-between gap-3 text-[12px] text-ink-3">
              <span>
                {row.rest.name}, {operationsCount(row.rest.count)}
              </span>
              <span className="num">{wholeRub(Number(row.rest.rub))}</span>
            </div>
          ) : null}
        </div>
      </div>
    </Card>
    </div>
  );
}
