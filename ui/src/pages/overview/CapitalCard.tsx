// Capital: the sum of the accounts' last known balances, per currency, with the CBR rates.
import { approxRub, dottedDate } from "../../core/format";
import { Money } from "../../core/Money";
import type { Overview } from "../../core/types";
import { Card, CardHeader } from "../../kit/layout";
import { Tip } from "../../kit/Tip";
import { asOfPhrase, missingBalanceText, rateText } from "./overview";

const AS_OF_TIP =
  "Сумма последних известных остатков счетов: у каждого — на день его последней выписки или введённого остатка.";
const RATES_TIP =
  "Официальные курсы Банка России: по ним валюта пересчитывается в рубли. Курс покупки не годится — у банка спред.";

export function CapitalCard({ overview, today }: { overview: Overview; today: string }) {
  const phrase = asOfPhrase(overview.accounts, today);
  const missing = overview.accounts.filter((a) => !a.archived && a.balance == null).length;
  const unpriced = overview.by_currency.filter((c) => c.rub == null).map((c) => c.currency);
  const rates = Object.entries(overview.rates);
  return (
    <Card className="flex flex-col gap-3 p-4" data-card="capital">
      <CardHeader
        title="Капитал"
        aside={
          phrase ? (
            <Tip text={AS_OF_TIP}>
              <span tabIndex={0} className="num">
                {phrase}
              </span>
            </Tip>
          ) : null
        }
      />
      <Money amount={overview.capital_rub} whole approx className="text-[30px] leading-tight font-semibold" />
      {missingBalanceText(missing) ? <div className="text-[12px] text-warning">{missingBalanceText(missing)}</div> : null}
      {unpriced.length ? <div className="text-[12px] text-warning">без {unpriced.join(", ")}: нет курса ЦБ</div> : null}
      <div className="flex flex-col gap-1">
        {overview.by_currency.map((c) => (
          <div key={c.currency} className="flex items-baseline justify-between gap-3 text-[13px]">
            <Money amount={c.amount} currency={c.currency} />
            {c.currency !== "RUB" ? <span className="num text-[12px] text-ink-3">{approxRub(c.rub)}</span> : null}
          </div>
        ))}
      </div>
      {rates.length ? (
        <Tip text={RATES_TIP}>
          <div tabIndex={0} className="num text-[11px] text-ink-3">
            Курсы ЦБ
            {overview.rates_day && overview.rates_day !== today ? ` на ${dottedDate(overview.rates_day).slice(0, 5)}` : ""}
            {": "}
            {rates.map(([code, rate]) => `${code} ${rateText(rate)}`).join(" · ")}
          </div>
        </Tip>
      ) : null}
    </Card>
  );
}
