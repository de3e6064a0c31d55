// What needs attention: warnings grouped by kind, the critical ones always in view.
import {
  Bot,
  BriefcaseBusiness,
  CircleAlert,
  Coins,
  FileClock,
  Regex,
  Scale,
  Tags,
  TriangleAlert,
  Unlink,
  type LucideIcon,
} from "lucide-react";
import { Fragment, useState, type ReactNode } from "react";
import { useBooks } from "../../core/books";
import { dayText, rangeText } from "../../core/format";
import { HighlightNumbers } from "../../core/HighlightNumbers";
import { useNavigation } from "../../core/navigation";
import { periodPhrase } from "../../core/period";
import type { Overview, Warning, WarningKind } from "../../core/types";
import { cn } from "../../kit/cn";
import { Button, LinkButton } from "../../kit/controls";
import { Card, CardHeader } from "../../kit/layout";
import { Tip } from "../../kit/Tip";
import { shownGroups, warningGroups, type WarningGroup } from "./overview";

const ICONS: Record<WarningKind, LucideIcon> = {
  no_balance: CircleAlert,
  label_conflict: Tags,
  no_rate: Coins,
  snapshot: Scale,
  gap: TriangleAlert,
  stale: FileClock,
  unmatched: Unlink,
  proposals: Bot,
  broker: BriefcaseBusiness,
  pattern: Regex,
};

function accountName(overview: Overview, id: string | null): string {
  return overview.accounts.find((a) => a.id === id)?.name ?? id ?? "";
}

function Links({ warnings, link }: { warnings: Warning[]; link: (w: Warning, i: number) => ReactNode }) {
  return (
    <>
      {warnings.map((w, i) => (
        <Fragment key={i}>
          {i > 0 ? ", " : null}
          {link(w, i)}
        </Fragment>
      ))}
    </>
  );
}

function GroupContent({ group, overview }: { group: WarningGroup; overview: Overview }) {
  const { navigate } = useNavigation();
  const { period, today } = useBooks();
  const { warnings } = group;
  switch (group.kind) {
    case "no_rate":
      return <HighlightNumbers text={warnings[0].text} />;
    case "broker":
      // Each account's text names the rows left out and why: shown whole, not in a tip.
      return (
        <span className="min-w-0 flex-1">
          {group.title}:{" "}
          {warnings.map((w, i) => (
            <Fragment key={i}>
              {i > 0 ? "; " : null}
              <HighlightNumbers text={w.text} />
            </Fragment>
          ))}
        </span>
      );
    case "pattern":
      // The texts name the patterns themselves; they are edited in the directory.
      return (
        <>
          <span className="min-w-0 flex-1">
            {group.title}: {warnings.map((w) => w.text).join("; ")}
          </span>
          <Button variant="ghost" size="sm" onClick={() => navigate({ page: "directory" })}>
            В справочник
          </Button>
        </>
      );
    case "label_conflict":
    case "proposals":
      return (
        <>
          <span className="min-w-0 flex-1">
            <HighlightNumbers text={warnings.map((w) => w.text).join(" ")} />
          </span>
          <Button variant="ghost" size="sm" onClick={() => navigate({ page: "directory" })}>
            В справочник
          </Button>
        </>
      );
    case "unmatched": {
      const total = overview.unmatched_total;
      return (
        <>
          <span className="min-w-0 flex-1">
            Свои переводы без второй стороны {periodPhrase(period, today)}:{" "}
            <span className="num">{overview.period.unmatched}</span>
            {total ? (
              <>
                {" · с "}
                {dayText(total.since, today)}: <span className="num">{total.count}</span>
              </>
            ) : null}
            <span className="text-ink-2"> — не хватает выписок другого счёта</span>
          </span>
          <Button variant="ghost" size="sm" onClick={() => navigate({ page: "completeness" })}>
            Полнота данных
          </Button>
        </>
      );
    }
    case "gap":
      return (
        <span className="min-w-0 flex-1">
          {group.title}:{" "}
          <Links
            warnings={warnings}
            link={(w) => (
              <>
                <Tip text={`${w.text}. Откроет пропуск в «Полноте данных» — там же, как получить выписку.`}>
                  <LinkButton
                    onClick={() => {
                      if (w.account && w.from && w.to) {
                        navigate({ page: "completeness", gap: { account: w.account, from: w.from, to: w.to } });
                      }
                    }}
                  >
                    {accountName(overview, w.account)}
                  </LinkButton>
                </Tip>
                {w.from && w.to ? <span className="num text-ink-2"> {rangeText(w.from, w.to, today)}</span> : null}
              </>
            )}
          />
        </span>
      );
    default:
      return (
        <span className="min-w-0 flex-1">
          {group.title}:{" "}
          <Links
            warnings={warnings}
            link={(w) => (
              <Tip text={w.text}>
                <LinkButton onClick={() => w.account && navigate({ page: "account", id: w.account })}>
                  {accountName(overview, w.account)}
                </LinkButton>
              </Tip>
            )}
          />
        </span>
      );
  }
}

export function WarningsCard({ overview }: { overview: Overview }) {
  const [all, setAll] = useState(false);
  const groups = warningGroups(overview.warnings);
  if (groups.length === 0) return null;
  const shown = shownGroups(groups, all);
  const hidden = groups.length - shown.length;
  return (
    <Card className="p-4" data-card="warnings">
      <CardHeader
        title={`Требует внимания · ${groups.length}`}
        aside={
          all || hidden > 0 ? (
            <Button variant="ghost" size="sm" onClick={() => setAll(!all)}>
              {all ? "Свернуть" : `Ещё ${hidden}`}
            </Button>
          ) : null
        }
      />
      <div className="mt-2 flex flex-col gap-1.5">
        {shown.map((group) => {
          const Icon = ICONS[group.kind];
          return (
            <div key={group.kind} className="flex items-start gap-2.5 text-[13px]">
              <Icon size={15} className={cn("mt-0.5 shrink-0", group.critical ? "text-critical" : "text-warning")} />
              <div className="flex min-w-0 flex-1 flex-wrap items-center gap-x-2">
                <GroupContent group={group} overview={overview} />
              </div>
            </div>
          );
        })}
      </div>
    </Card>
  );
}
