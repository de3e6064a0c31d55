// "Аналитика": income and spending by calendar month, the capital line and the categories month
// by month with the detail of one category.
import { useState } from "react";
import { useBooks } from "../../core/books";
import { api } from "../../core/bridge";
import { useData } from "../../core/hooks";
import { analyticsRange, yearsSince } from "../../core/period";
import { ErrorBox, Loading, PageBody, PageHeader } from "../../kit/layout";
import { Segmented } from "../../kit/Segmented";
import { LabelWithTip } from "../../kit/Tip";
import { StartHere } from "../../shell/StartHere";
import { firstDataDay, shownCategory } from "./analytics";
import { CapitalCard } from "./CapitalCard";
import { CategoryDetailCard, CategoryMonthsCard, type Side } from "./CategoryCards";
import { MonthsCard } from "./MonthsCard";

export function AnalyticsPage() {
  const { today, overview, version } = useBooks();
  const [range, setRange] = useState("12m");
  const [side, setSide] = useState<Side>("spending");
  const [chosen, setChosen] = useState<string | null>(null);
  const [scroll, setScroll] = useState(0);
  const { start, end } = analyticsRange(range, today);
  const { data, error } = useData(() => api.analytics(start, end), [start, end, version]);

  const years = yearsSince(firstDataDay(overview?.accounts ?? []), today);
  const items = [
    { value: "12m", label: "12 месяцев" },
    ...years.map((y) => ({ value: y, label: y })),
    { value: "all", label: "Всё время" },
  ];

  const body = () => {
    if (!data) return error ? null : <Loading />;
    if (overview && overview.accounts.length === 0) {
      return <StartHere title="Здесь будут траты и поступления по месяцам" text="Загрузите выписки — появятся графики, капитал и категории." />;
    }
    const rows = data[side];
    const shown = shownCategory(rows, chosen);
    return (
      <div className="flex flex-col gap-4">
        {data.missing_rates.length ? (
          <div className="text-[12px] text-warning">
            Нет курса ЦБ: {data.missing_rates.join(", ")} — эти операции в рубли не вошли.
          </div>
        ) : null}
        <MonthsCard months={data.months} />
        <CapitalCard capital={data.capital} months={data.months} today={today} />
        <CategoryMonthsCard
          analytics={data}
          side={side}
          shown={shown?.name ?? null}
          onSide={(next) => {
            setSide(next);
            setChosen(null);
          }}
          onRow={(name) => {
            setChosen(name);
            setScroll((s) => s + 1);
          }}
        />
        {shown ? <CategoryDetailCard analytics={data} side={side} row={shown} scroll={scroll} /> : null}
      </div>
    );
  };

  return (
    <PageBody>
      <PageHeader
        title="Аналитика"
        subtitle={
          <LabelWithTip title="Пересчёт в рубли" text="Валюта — по курсу ЦБ на день операции.">
            по календарным месяцам, суммы ≈ ₽
          </LabelWithTip>
        }
        actions={<Segmented label="Период" value={range} onChange={setRange} items={items} />}
      />
      <ErrorBox error={error} />
      {body()}
    </PageBody>
  );
}

