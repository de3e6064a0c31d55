// Coverage by statements: all accounts as a table, or one account as a strip.
import { monthText } from "../../core/format";
import type { AccountView } from "../../core/types";
import { CoverageLegend, CoverageStrip, CoverageTable } from "../../kit/charts/Coverage";
import { coverageCell, monthCoverage, monthStarts } from "./coverage";

export function AccountCoverage({ account, today }: { account: AccountView; today: string }) {
  const months = monthStarts(account.data_from, today);
  const cells = monthCoverage(account, months, today).map((r) => coverageCell(r, account.name));
  return <CoverageStrip cells={cells} first={monthText(months[0])} last={monthText(months[months.length - 1])} />;
}

export function AccountsCoverage({
  accounts,
  today,
  onPick,
}: {
  accounts: AccountView[];
  today: string;
  onPick: (id: string) => void;
}) {
  const first = accounts.map((a) => a.data_from).reduce((a, b) => (b < a ? b : a), today);
  const months = monthStarts(first, today);
  const labels = months.map((m, i) =>
    i === 0 || m.slice(5, 7) === "01" ? `${monthText(m, true)} ${m.slice(2, 4)}` : monthText(m, true),
  );
  const ordered = [...accounts.filter((a) => !a.archived), ...accounts.filter((a) => a.archived)];
  return (
    <CoverageTable
      months={labels}
      rows={ordered.map((a) => ({
        key: a.id,
        label: (
          <>
            <span className="text-ink-3">{a.bank_name} · </span>
            <span className={a.archived ? "text-ink-3" : undefined}>{a.name}</span>
          </>
        ),
        title: `${a.bank_name} · ${a.name}${a.archived ? " · в архиве" : ""}`,
        onPick: () => onPick(a.id),
        cells: monthCoverage(a, months, today).map((r) => coverageCell(r, a.name)),
      }))}
      legend={
        <CoverageLegend
          items={[
            { kind: "full", text: "месяц покрыт" },
            { kind: "partial", text: "частично" },
            { kind: "warning", text: "пропуск внутри данных" },
            { kind: "none", text: "выписки ещё нет" },
            ...(accounts.some((a) => a.archived) ? [{ kind: "closed" as const, text: "счёт закрыт" }] : []),
          ]}
        />
      }
    />
  );
}
