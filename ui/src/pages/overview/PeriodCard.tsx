// The period's income, spending and their difference, with what stays outside the totals.
import { formatMoney, kopecks, kopecksText } from "../../core/format";
import { Money } from "../../core/Money";
import { useNavigation } from "../../core/navigation";
import type { PeriodView } from "../../core/types";
import { LinkButton } from "../../kit/controls";
import { AutoGrid, Card, CardHeader, Stat } from "../../kit/layout";
import { InfoTip } from "../../kit/Tip";
import { salarySplit } from "./overview";

const TOTALS_TIP =
  "Свои переводы, конвертации и движения вне итогов не входят: это движение между своими счетами. Валюта — по курсу ЦБ на день операции; если банк сам перевёл в рубли — по его сумме.";

function whole(amount: string): string {
  return formatMoney(amount, "RUB", { whole: true });
}

export function PeriodCard({ period }: { period: PeriodView }) {
  const { navigate } = useNavigation();
  const { salary, rest } = salarySplit(period.income, period.income_rub);
  const difference = kopecksText(kopecks(period.income_rub) - kopecks(period.spending_rub));
  const saved = kopecks(difference) >= 0n;
  const untracked = period.untracked;
  return (
    <Card className="flex flex-col gap-4 p-4" data-card="period">
      <CardHeader
        title={
          <span className="flex items-center gap-1">
            За период <InfoTip title="Что входит в итоги" text={TOTALS_TIP} />
          </span>
        }
      />
      <AutoGrid>
        <Stat
          label="Поступления"
          value={<Money amount={period.income_rub} whole className="text-good" />}
          note={
            <span className="num">
              зарплата {whole(salary)} · прочие {whole(rest)}
            </span>
          }
        />
        <Stat label="Траты" value={<Money amount={period.spending_rub} whole />} />
        <Stat
          label="Поступления − траты"
          value={<Money amount={difference} whole sign />}
          note={saved ? "не потрачено" : "потрачено больше, чем пришло"}
        />
      </AutoGrid>
      {period.outside.length ? (
        <div className="text-[12px] text-ink-2">
          <LinkButton onClick={() => navigate({ page: "feed", filter: { group: "вне итогов" } })}>Вне итогов</LinkButton>
          {period.outside.map((c) => (
            <span key={c.name}>
              {" · "}
              {c.name} <span className="num">{formatMoney(c.rub, "RUB", { whole: true, sign: true })}</span>
            </span>
          ))}
        </div>
      ) : null}
      {untracked.count > 0 ? (
        <div className="text-[12px] text-ink-2">
          <LinkButton onClick={() => navigate({ page: "completeness" })}>На свои счета без выписок</LinkButton>
          {kopecks(untracked.out_rub) > 0n ? (
            <span>
              {" · ушло "}
              <span className="num">{whole(untracked.out_rub)}</span>
            </span>
          ) : null}
          {kopecks(untracked.in_rub) > 0n ? (
            <span>
              {" · пришло "}
              <span className="num">{whole(untracked.in_rub)}</span>
            </span>
          ) : null}
        </div>
      ) : null}
    </Card>
  );
}
