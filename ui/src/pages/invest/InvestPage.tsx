// "Инвестиции": the broker connection, the accounts' values and result, and the tabs of bonds,
// result, IIS, risks and positions with a panel per position.
import { useState } from "react";
import { useBooks } from "../../core/books";
import { api } from "../../core/bridge";
import { dottedDate } from "../../core/format";
import { useData } from "../../core/hooks";
import { useSessionText } from "../../core/storage";
import type { InvestView, PositionView } from "../../core/types";
import { Card, CardHeader, ErrorBox, Loading, PageBody, PageHeader } from "../../kit/layout";
import { Tabs } from "../../kit/Segmented";
import { focusRow } from "../../kit/SidePanel";
import { BrokerConnection } from "./BrokerConnection";
import { IisCard } from "./IisCard";
import { PositionPanel, PositionsTable } from "./Positions";
import { ResultCard, ValueHistoryCard } from "./ResultCards";
import { DefaultRiskCard, StructureCard } from "./RiskCards";
import { AccountsSummary, BondsSummaryCard, FuturePaymentsCard, HoldCard } from "./SummaryCards";

type Tab = "bonds" | "result" | "iis" | "risks" | "positions";

export function shownTabs(view: InvestView): { value: Tab; label: string }[] {
  const a = view.analytics;
  const tabs: { value: Tab; label: string; shown: boolean }[] = [
    { value: "bonds", label: "Облигации", shown: a.summary != null || a.hold != null },
    { value: "result", label: "Результат", shown: a.results.length > 0 || view.history.length > 1 },
    { value: "iis", label: "ИИС", shown: a.iis.length > 0 },
    { value: "risks", label: "Риски", shown: a.structure.length > 0 || a.risk.length > 0 },
    { value: "positions", label: "Позиции", shown: view.positions.length > 0 },
  ];
  return tabs.filter((t) => t.shown).map(({ value, label }) => ({ value, label }));
}

function TabContent({
  tab,
  view,
  today,
  selected,
  onSelect,
}: {
  tab: Tab;
  view: InvestView;
  today: string;
  selected: string | null;
  onSelect: (p: PositionView) => void;
}) {
  const a = view.analytics;
  const day = view.as_of;
  switch (tab) {
    case "bonds":
      return (
        <>
          {a.summary ? <BondsSummaryCard summary={a.summary} day={day} /> : null}
          {a.hold ? <HoldCard hold={a.hold} day={day} /> : null}
          {a.summary ? <FuturePaymentsCard months={a.months} years={a.years} /> : null}
        </>
      );
    case "result":
      return (
        <>
          {a.results.length ? <ResultCard results={a.results} /> : null}
          {view.history.length > 1 ? <ValueHistoryCard points={view.history} today={today} /> : null}
        </>
      );
    case "iis":
      return (
        <>
          {a.iis.map((entry) => (
            <IisCard key={entry.account} entry={entry} today={today} />
          ))}
        </>
      );
    case "risks":
      return (
        <>
          {a.structure.length ? <StructureCard groups={a.structure} warnings={a.warnings} day={day} /> : null}
          {a.risk.length ? <DefaultRiskCard risk={a.risk} day={day} /> : null}
        </>
      );
    case "positions":
      return (
        <Card className="flex flex-col gap-3 p-4" data-card="positions">
          <CardHeader title="Позиции" aside={<span>{day ? `на ${dottedDate(day)} · ` : ""}строка — подробности бумаги</span>} />
          <PositionsTable positions={view.positions} selected={selected} onSelect={onSelect} />
        </Card>
      );
  }
}

export function InvestPage() {
  const { version, changed, today } = useBooks();
  const [reloads, setReloads] = useState(0);
  const [message, setMessage] = useState<string | null>(null);
  const [selected, setSelected] = useState<PositionView | null>(null);
  const [stored, setStored] = useSessionText("invest.tab", "bonds");
  const { data, error } = useData(() => api.invest(), [version, reloads]);

  const done = (text: string | null) => {
    setMessage(text);
    setReloads((r) => r + 1);
    changed();
  };
  const close = () => {
    if (selected) focusRow(selected.uid);
    setSelected(null);
  };

  const body = () => {
    if (!data) return error ? null : <Loading />;
    const tabs = shownTabs(data);
    const tab = (tabs.find((t) => t.value === stored) ?? tabs[0])?.value;
    return (
      <div className="flex flex-col gap-4">
        <BrokerConnection connected={data.connected} place={data.token_place} onDone={done} />
        {message ? <div className="text-[12px] text-ink-3">Загружено: {message}</div> : null}
        {data.accounts.length ? <AccountsSummary accounts={data.accounts} results={data.analytics.results} /> : null}
        {tab ? (
          <>
            <Tabs value={tab} onChange={setStored} items={tabs} />
            <TabContent tab={tab} view={data} today={today} selected={selected?.uid ?? null} onSelect={setSelected} />
          </>
        ) : null}
      </div>
    );
  };

  return (
    <div className="relative flex min-h-0 flex-1">
      <PageBody>
        <PageHeader title="Инвестиции" subtitle={data?.as_of ? `Т-Инвестиции: портфель на ${dottedDate(data.as_of)}` : "Т-Инвестиции"} />
        <ErrorBox error={error} />
        {body()}
      </PageBody>
      {selected ? <PositionPanel key={selected.uid} position={selected} onClose={close} /> : null}
    </div>
  );
}
