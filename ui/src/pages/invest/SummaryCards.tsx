// The portfolio at a glance: broker accounts with the overall result, bonds' yields and coupons,
// selling now against holding to maturity, and the payments still to come.
import { compactNumber, dottedDate, kopecks, kopecksText } from "../../core/format";
import type { BondsSummary, BrokerAccountView, HoldSummary, PaymentMonth, ResultView } from "../../core/types";
import { BarChart } from "../../kit/charts/BarChart";
import { cn } from "../../kit/cn";
import { AutoGrid, Card, CardHeader, Stat } from "../../kit/layout";
import { LabelWithTip } from "../../kit/Tip";
import { accountTitle, keyRateMonth, noHistoryText, paymentMonthLabel, paymentMonthTip, percentText, realRate, signTone, wholeIn } from "./invest";

export function Signed({ amount }: { amount: string }) {
  return <span className={cn("num", signTone(amount))}>{wholeIn(amount, "RUB", true)}</span>;
}

// The overall result: the one labelled "Всего", else the only one.
export function overallResult(results: ResultView[]): ResultView | null {
  return results.find((r) => r.label === "Всего") ?? (results.length === 1 ? results[0] : null);
}

export function AccountsSummary({ accounts, results }: { accounts: BrokerAccountView[]; results: ResultView[] }) {
  const total = overallResult(results);
  return (
    <Card className="p-4" data-card="invest-accounts">
      <AutoGrid min={180}>
        {accounts.map((a) => (
          <Stat
            key={`${a.name}-${a.kind}`}
            label={
              <LabelWithTip
                title="Стоимость счёта"
                text="Оценка брокера на день загрузки: бумаги по рыночной цене с накопленным купонным доходом и деньги на счёте. График во вкладке «Результат» — по ценам закрытия дня, поэтому в последний день может немного отличаться."
              >
                {accountTitle(a.name, a.kind)}
              </LabelWithTip>
            }
            value={a.value != null ? wholeIn(a.value, a.currency ?? "RUB") : "—"}
            note={
              <>
                {a.day ? `на ${dottedDate(a.day)} · бумаги и деньги · операций ${a.operations}` : `не загружен · операций ${a.operations}`}
                {a.no_history ? (
                  <div className="text-critical" data-note="no-history">
                    {noHistoryText(a.no_history)}
                  </div>
                ) : null}
              </>
            }
          />
        ))}
        {total ? (
          <Stat
            label={
              <LabelWithTip title="Итог по факту" text="Стоимость + выведено − вложено, с налогами и комиссиями; из чего сложился — во вкладке «Результат».">
                {total.since ? `Итог с ${dottedDate(total.since)}` : "Итог"}
              </LabelWithTip>
            }
            value={<Signed amount={total.total} />}
            note={`${percentText(total.total_pct)} · ${percentText(total.xirr)} годовых${total.day ? ` · на ${dottedDate(total.day)}` : ""}`}
          />
        ) : null}
      </AutoGrid>
    </Card>
  );
}

const FLOATING = "Плавающие купоны после фиксации — оценка по последнему известному.";

export function BondsSummaryCard({ summary, day }: { summary: BondsSummary; day: string | null }) {
  const real = realRate(summary.ytm, summary.inflation);
  return (
    <Card className="flex flex-col gap-3 p-4" data-card="bonds-summary">
      <AutoGrid min={180}>
        <Stat
          label={
            <LabelWithTip
              title="Облигации"
              text="Только облигации портфеля — без фондов, акций и денег на счёте: по рыночной цене с накопленным купонным доходом на день загрузки."
            >
              Облигации
            </LabelWithTip>
          }
          value={wholeIn(summary.bonds_value)}
          note={day ? `на ${dottedDate(day)} · по рынку, с НКД` : "по рынку, с НКД"}
        />
        <Stat
          label={
            <LabelWithTip
              title="Доходность к погашению"
              text="Годовая, если держать бумаги до погашения и получать купоны по графику. Реальная — с поправкой на инфляцию: (1 + доходность) / (1 + инфляция) − 1."
            >
              Доходность к погашению
            </LabelWithTip>
          }
          value={percentText(summary.ytm)}
          note={real == null ? "нет данных об инфляции ЦБ" : `реальная ${percentText(real)} · инфляция ${percentText(summary.inflation, 2)}`}
        />
        <Stat
          label={
            summary.estimated ? (
              <LabelWithTip title="Купоны за 12 месяцев" text={FLOATING}>
                Купоны за 12 месяцев
              </LabelWithTip>
            ) : (
              "Купоны за 12 месяцев"
            )
          }
          value={wholeIn(summary.coupons_year)}
          note={`после 13 %: ${wholeIn(summary.coupons_year_net)}`}
        />
        <Stat
          label={
            <LabelWithTip title="Доход до погашения" text={`Купоны и номинал минус текущая стоимость.${summary.estimated ? ` ${FLOATING}` : ""}`}>
              Доход до погашения
            </LabelWithTip>
          }
          value={wholeIn(summary.potential)}
          note={`после 13 %: ${wholeIn(summary.potential_net)}${summary.horizon ? ` · до ${dottedDate(summary.horizon)}` : ""}`}
        />
      </AutoGrid>
      {summary.key_rate != null ? (
        <div className="text-[12px] text-ink-3">
          Ключевая ставка ЦБ {percentText(summary.key_rate, 2)}
          {summary.macro_month ? ` (${keyRateMonth(summary.macro_month)})` : ""}
        </div>
      ) : null}
    </Card>
  );
}

export function HoldCard({ hold, day }: { hold: HoldSummary; day: string | null }) {
  return (
    <Card className="flex flex-col gap-3 p-4" data-card="hold">
      <CardHeader
        title={
          <LabelWithTip
            title="Почему «сейчас» бывает в минусе"
            text="Цена облигации меняется вместе со ставками: выросли ставки — цена упала, и «сейчас» показывает минус. Это не убыток, если держать бумагу: к погашению цена подтягивается к номиналу, а эмитент платит купоны и номинал по графику. Реальный риск — эмитент перестанет платить; он — в карточке «Риск дефолта»."
          >
            Облигации: продать сейчас или держать до погашения
          </LabelWithTip>
        }
        aside={<span>{day ? `на ${dottedDate(day)} · ` : ""}до налога</span>}
      />
      <AutoGrid min={180}>
        <Stat label="Уплачено за бумаги" value={wholeIn(hold.paid)} note={`купонов уже получено ${wholeIn(hold.received)}`} />
        <Stat label="Придёт по графику" value={wholeIn(hold.to_come)} note="купоны и номинал" />
        <Stat label="Если продать сейчас" value={<Signed amount={hold.sell_now} />} note="по рыночной цене, с полученными купонами" />
        <Stat
          label="Если держать до погашения"
          value={<Signed amount={hold.total} />}
          note={hold.xirr != null ? `${percentText(hold.xirr)} годовых от цены покупки` : "от цены покупки"}
        />
      </AutoGrid>
    </Card>
  );
}

export function FuturePaymentsCard({ months, years }: { months: PaymentMonth[]; years: PaymentMonth[] }) {
  return (
    <Card className="flex flex-col gap-3 p-4" data-card="payments">
      <CardHeader
        title={
          <LabelWithTip
            title="Будущие платежи"
            text="Купоны и возврат номинала облигаций: по месяцам на 24 месяца, в таблице — по годам до последнего погашения."
          >
            Будущие платежи
          </LabelWithTip>
        }
        aside={<span>до налога</span>}
      />
      <BarChart
        height={180}
        series={[
          { key: "coupons", label: "Купоны", color: "var(--series-1)" },
          { key: "principal", label: "Номинал", color: "var(--series-2)" },
        ]}
        groups={months.map((m, i) => ({ key: m.month, label: paymentMonthLabel(m.month, i), values: [Number(m.coupons), Number(m.principal)] }))}
        empty="Платежей в ближайшие 24 месяца нет"
        yLabel={compactNumber}
        tip={(g) => {
          const m = months.find((x) => x.month === g.key) as PaymentMonth;
          return (
            <div className="flex flex-col gap-0.5">
              <div className="text-[11px] text-ink-3">{paymentMonthTip(m.month)}</div>
              <div className="num">купоны {wholeIn(m.coupons)}</div>
              {kopecks(m.principal) > 0n ? <div className="num">номинал {wholeIn(m.principal)}</div> : null}
            </div>
          );
        }}
      />
      {years.length ? (
        <table className="w-full text-[13px]">
          <thead>
            <tr className="text-[12px] text-ink-3">
              <th className="py-1 text-left font-medium">Год</th>
              <th className="py-1 text-right font-medium">Купоны</th>
              <th className="py-1 text-right font-medium">Номинал</th>
              <th className="py-1 text-right font-medium">Всего</th>
            </tr>
          </thead>
          <tbody>
            {years.map((y) => (
              <tr key={y.month} className="border-t border-line-soft">
                <td className="py-1">{y.month}</td>
                <td className="num py-1 text-right">{wholeIn(y.coupons)}</td>
                <td className="num py-1 text-right">{kopecks(y.principal) === 0n ? "—" : wholeIn(y.principal)}</td>
                <td className="num py-1 text-right">{wholeIn(kopecksText(kopecks(y.coupons) + kopecks(y.principal)))}</td>
              </tr>
            ))}
          </tbody>
        </table>
      ) : null}
    </Card>
  );
}
