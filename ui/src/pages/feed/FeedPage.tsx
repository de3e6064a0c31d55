// "Лента": the period's operations of all accounts by day, with search, filters and the panel.
import { useState } from "react";
import { useBooks } from "../../core/books";
import { api } from "../../core/bridge";
import { useData, useDebounced } from "../../core/hooks";
import type { FeedFilter } from "../../core/navigation";
import { PeriodPicker } from "../../core/PeriodPicker";
import { Button } from "../../kit/controls";
import { EmptyState, ErrorBox, Loading, PageBody, PageHeader } from "../../kit/layout";
import { SelectedOperationPanel, useSelectedOperation } from "../../operations/OperationPanel";
import { OperationList } from "../../operations/OperationRow";
import { StartHere } from "../../shell/StartHere";
import { FeedFilters } from "./FeedFilters";
import { feedQuery, feedSubtitle, hasFilters, widerPeriod } from "./feed";

const PAGE = 300;

export function FeedPage({ initial }: { initial?: FeedFilter }) {
  const { overview, period, setPeriod, today, version } = useBooks();
  const [filter, setFilter] = useState<FeedFilter>({ ...initial, text: "" });
  const { selected, setSelected, close } = useSelectedOperation();
  const text = useDebounced((filter.text ?? "").trim(), 250);

  // "Показать ещё" grows the limit only while everything else stays the same.
  const basis = JSON.stringify([period.start, period.end, text, filter.account, filter.group, filter.category, filter.code, filter.notCode]);
  const [more, setMore] = useState({ basis, limit: PAGE });
  const limit = more.basis === basis ? more.limit : PAGE;

  const directory = useData(() => api.directory(), [version]);
  const query = feedQuery(period, filter, text, limit);
  const page = useData(() => api.operations(query), [JSON.stringify(query), version]);

  const accounts = overview?.accounts ?? [];
  const noAccounts = !!overview && accounts.length === 0;
  const filtered = hasFilters(filter);
  const wider = widerPeriod(accounts, period, today);
  const data = page.data;

  const body = () => {
    if (!data) return page.error ? null : <Loading />;
    if (data.total === 0 && (filtered || wider)) {
      return (
        <EmptyState
          title="Ничего не найдено"
          text={
            wider
              ? `За выбранный период ${filtered ? "таких операций" : "операций"} нет.`
              : "Таких операций нет — попробуйте снять фильтры."
          }
          action={
            <>
              {wider ? (
                <Button variant="primary" onClick={() => setPeriod(wider)}>
                  Искать за всё время
                </Button>
              ) : null}
              {filtered ? <Button onClick={() => setFilter({ text: "" })}>Сбросить фильтры</Button> : null}
            </>
          }
        />
      );
    }
    return (
      <>
        <OperationList
          ops={data.items}
          today={today}
          selected={selected?.id}
          onSelect={setSelected}
          empty="Ничего не найдено"
        />
        {data.total > data.items.length ? (
          <div className="mt-4 flex justify-center">
            <Button onClick={() => setMore({ basis, limit: limit + PAGE })}>
              Показать ещё · осталось {data.total - data.items.length}
            </Button>
          </div>
        ) : null}
      </>
    );
  };

  return (
    <div className="relative flex min-h-0 flex-1">
      <PageBody>
        <PageHeader
          title="Лента"
          subtitle={data && !noAccounts ? feedSubtitle(data.total, data.totals, filtered) : undefined}
          actions={noAccounts ? null : <PeriodPicker value={period} onChange={setPeriod} today={today} />}
        />
        {noAccounts ? (
          <StartHere title="Операций пока нет" text="Здесь будут операции всех счетов — загрузите первые выписки." />
        ) : (
          <>
            <FeedFilters filter={filter} onChange={setFilter} accounts={accounts} directory={directory.data} />
            <ErrorBox error={page.error} />
            {body()}
          </>
        )}
      </PageBody>
      <SelectedOperationPanel op={selected} onClose={close} />
    </div>
  );
}
