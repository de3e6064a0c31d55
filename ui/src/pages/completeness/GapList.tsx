// Gaps between statements, each with a one-click fetch from the bank window or a how-to.
import { useEffect, useRef, useState } from "react";
import { api } from "../../core/bridge";
import { rangeText } from "../../core/format";
import { useData } from "../../core/hooks";
import { useNavigation, type Gap } from "../../core/navigation";
import type { AccountView, GapView } from "../../core/types";
import { cn } from "../../kit/cn";
import { Button, LinkButton } from "../../kit/controls";
import { Card, CardHeader, EmptyNote, ErrorBox } from "../../kit/layout";
import { InfoTip, Tip } from "../../kit/Tip";
import { replyText } from "../statements/replies";
import { gapKey, overlaps, useGapRunner, type GapRun } from "./useGapRunner";

function RunStatus({ run }: { run: GapRun | undefined }) {
  if (!run) return null;
  if (run.state === "login") return <div className="text-[12px] text-ink-2">Войдите в окне банка — выписка закажется сама</div>;
  if (run.state === "busy") return <div className="text-[12px] text-ink-2">Заказываю выписку…</div>;
  if (run.state === "error") return <ErrorBox error={run.error} />;
  return <div className={cn("text-[12px]", run.reply.ok ? "text-ink-2" : "text-critical")}>{replyText(run.reply)}</div>;
}

export function GapList({
  gaps,
  accounts,
  today,
  focus,
  onImported,
}: {
  gaps: GapView[];
  accounts: AccountView[];
  today: string;
  focus?: Gap;
  onImported: () => void;
}) {
  const { navigate } = useNavigation();
  const runner = useGapRunner(onImported);
  const about = useData(() => api.about(), []);
  const firstFocused = gaps.find((g) => overlaps(g, focus));
  const [open, setOpen] = useState<string | null>(firstFocused ? gapKey(firstFocused) : null);
  const list = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const focused = list.current?.querySelectorAll("[data-focused]");
    focused?.[focused.length - 1]?.scrollIntoView({ block: "center" });
  }, []);

  return (
    <Card className="flex flex-col gap-2 p-4" data-card="gaps">
      <CardHeader
        title={
          <span className="flex items-center gap-1">
            Пропуски между выписками
            <InfoTip
              title="Пропуск"
              text="Дни, за которые у счёта нет загруженной выписки: операции этих дней не учтены. Счёт открывает его страницу."
            />
          </span>
        }
      />
      {gaps.length === 0 ? <EmptyNote>Нет: у каждого счёта выписки идут без разрывов.</EmptyNote> : null}
      <div ref={list} className="flex flex-col">
        {gaps.map((gap) => {
          const key = gapKey(gap);
          const bank = runner.bankFor(gap.account);
          const run = runner.runs[key];
          const focused = overlaps(gap, focus);
          const account = accounts.find((a) => a.id === gap.account);
          const doc = about.data?.banks.find((b) => b.id === account?.bank);
          const waiting = run?.state === "busy" || run?.state === "login";
          return (
            <div
              key={key}
              data-gap={key}
              data-focused={focused ? "" : undefined}
              className={cn("flex flex-col gap-1.5 rounded-md px-2 py-2", focused && "bg-selected")}
            >
              <div className="flex flex-wrap items-center justify-between gap-2 text-[13px]">
                <span>
                  <LinkButton onClick={() => navigate({ page: "account", id: gap.account })}>{gap.name}</LinkButton>{" "}
                  <span className="num text-ink-2">{rangeText(gap.from, gap.to, today)}</span>
                </span>
                {bank ? (
                  <Tip
                    title={`${bank.title}: выписка за пропуск`}
                    text="Закажет справку за дни пропуска в окне банка (вход — на сайте банка, пароль Ворнелок не получает) и загрузит её со сверкой."
                  >
                    <Button size="sm" disabled={waiting} onClick={() => runner.start(gap)}>
                      Получить выписку
                    </Button>
                  </Tip>
                ) : (
                  <Button variant="ghost" size="sm" onClick={() => setOpen(open === key ? null : key)}>
                    Как получить выписку
                  </Button>
                )}
              </div>
              {bank ? <RunStatus run={run} /> : null}
              {!bank && open === key ? (
                <div className="text-[12px] text-ink-2" data-howto="">
                  {doc?.name ?? account?.bank_name ?? "Банк"}: закажите {doc?.document ?? "выписку по счёту"} — за{" "}
                  {rangeText(gap.from, gap.to, today)} и загрузите PDF в{" "}
                  <LinkButton onClick={() => navigate({ page: "statements", bank: account?.bank })}>«Выписках»</LinkButton>.
                </div>
              ) : null}
            </div>
          );
        })}
      </div>
    </Card>
  );
}
