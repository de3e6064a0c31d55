// "Обзор": what needs attention, capital, the period's money and the latest operations.
import { useState } from "react";
import { useBooks } from "../../core/books";
import { dayText } from "../../core/format";
import { PeriodPicker } from "../../core/PeriodPicker";
import { ErrorBox, Loading, PageBody, PageHeader } from "../../kit/layout";
import { Onboarding } from "../onboarding/Onboarding";
import { CapitalCard } from "./CapitalCard";
import { CategoryCard } from "./CategoryCard";
import { LatestOperations } from "./LatestOperations";
import { PeriodCard } from "./PeriodCard";
import { WarningsCard } from "./WarningsCard";

export function OverviewPage() {
  const { overview, error, today, period, setPeriod, changed } = useBooks();
  const [stay, setStay] = useState(false);
  const onboarding = !!overview && (overview.accounts.length === 0 || stay);
  return (
    <PageBody>
      <PageHeader
        title="Обзор"
        subtitle={`на ${dayText(today, today)}`}
        actions={onboarding ? null : <PeriodPicker value={period} onChange={setPeriod} today={today} />}
      />
      <ErrorBox error={error} />
      {!overview ? (
        error ? null : (
          <Loading />
        )
      ) : onboarding ? (
        <Onboarding
          accounts={overview.accounts}
          today={today}
          changed={() => {
            setStay(true);
            changed();
          }}
          done={() => setStay(false)}
        />
      ) : (
        <div className="flex flex-col gap-4">
          <WarningsCard overview={overview} />
          <div className="grid gap-4 @4xl/area:grid-cols-[5fr_7fr]">
            <CapitalCard overview={overview} today={today} />
            <PeriodCard period={overview.period} />
          </div>
          <div className="grid gap-4 @2xl/area:grid-cols-2">
            <CategoryCard title="Траты по категориям" categories={overview.period.spending} group="трата" />
            <CategoryCard title="Поступления" categories={overview.period.income} group="поступление" />
          </div>
          <LatestOperations />
        </div>
      )}
    </PageBody>
  );
}
