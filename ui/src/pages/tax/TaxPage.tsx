// "Налоги": the personal income tax of one year, by base, with what is left to pay yourself.
import { useState, type ReactNode } from "react";
import { useBooks } from "../../core/books";
import { api } from "../../core/bridge";
import { dayText, dottedDate, formatMoney, kopecks } from "../../core/format";
import { useData } from "../../core/hooks";
import type { RateForecastView, SelfPayView, TaxYearView } from "../../core/types";
import { cn } from "../../kit/cn";
import { AutoGrid, Card, CardHeader, ErrorBox, Loading, PageBody, PageHeader, Stat } from "../../kit/layout";
import { Segmented } from "../../kit/Segmented";
import { InfoTip } from "../../kit/Tip";
import { StartHere } from "../../shell/StartHere";
import { asOfText, exemptShare, forecastMonth, forecastText, taxYears } from "./tax";

function whole(amount: string): string {
  return formatMoney(amount, "RUB", { whole: true });
}

export interface TaxRow {
  label: string;
  amount: string | null;
  hint?: string;
  note?: string;
  total?: boolean;
}

export function taxAmount(amount: string | null): string {
  if (amount == null) return "—";
  if (kopecks(amount) === 0n) return "0\u00a0₽";
  return formatMoney(amount);
}

export function TaxTable({ rows }: { rows: TaxRow[] }) {
  return (
    <div className="flex flex-col">
      {rows.map((row) => (
        <div
          key={row.label}
          className={cn("flex items-start justify-between gap-4 py-1.5 text-[13px]", row.total && "mt-1 border-t border-line pt-2.5")}
        >
          <div className="min-w-0">
            <div className={cn("flex items-center gap-1", row.total ? "font-medium text-ink" : "text-ink-2")}>
              {row.label}
              {row.hint ? <InfoTip title={row.label} text={row.hint} /> : null}
            </div>
            {row.note ? <div className="text-[11px] text-ink-3">{row.note}</div> : null}
          </div>
          <span className={cn("num shrink-0", row.total && "font-medium")}>{taxAmount(row.amount)}</span>
        </div>
      ))}
    </div>
  );
}

export function SelfPayList({ items, today }: { items: SelfPayView[]; today: string }) {
  if (items.length === 0) return <>ничего — налог удерживают работодатель и брокер</>;
  return (
    <span className="flex flex-col gap-1">
      {items.map((item, i) => (
        <span key={i} className="flex flex-col">
          <span>
            {item.what}
            {items.length > 1 ? ` — ${whole(item.amount)}` : ""}
          </span>
          <span className="text-[11px]">
            {item.how}, уплата до {dayText(item.due, today)}
          </span>
        </span>
      ))}
    </span>
  );
}

export function ForecastLine({ forecast }: { forecast: RateForecastView }) {
  const m = forecastMonth(forecast);
  return (
    <div className="flex items-start gap-1 text-[12px] text-ink-2">
      <span>
        <span className="text-ink-3">
          Если зарплата останется как {m} (начислено {whole(forecast.monthly_gross)} в месяц):{" "}
        </span>
        {forecastText(forecast)}
      </span>
      <InfoTip
        title="Прогноз ставки"
        text={`Плановых начислений в выписках нет: прогноз считает, что каждый следующий месяц начислят столько же, сколько ${m}. Начисленное восстановлено по сумме на счёт по шкале 13–22 %; работодатель удерживает налог с одной зарплаты, проценты иностранных банков в прогноз не входят. Выплата меньше — за полный месяц по новой ставке; в месяц перехода — частично.`}
      />
    </div>
  );
}

function Section({ title, tip, tipTitle, children }: { title: string; tip: string; tipTitle: string; children: ReactNode }) {
  return (
    <Card className="flex flex-col gap-2 p-4">
      <CardHeader
        title={
          <span className="flex items-center gap-1">
            {title} <InfoTip title={tipTitle} text={tip} />
          </span>
        }
      />
      {children}
    </Card>
  );
}

function TaxCards({ tax, today }: { tax: TaxYearView; today: string }) {
  const next = tax.year + 1;
  const share = tax.exempt != null ? exemptShare(tax.russian_interest, tax.exempt) : null;
  return (
    <div className="flex flex-col gap-4">
      <Card className="flex flex-col gap-3 p-4" data-card="tax-summary">
        <AutoGrid>
          <Stat label={`НДФЛ за ${tax.year}`} value={whole(tax.total)} note="расчёт: с зарплаты, у брокера и самому" />
          <Stat
            label={`Ставка зарплаты ${asOfText(tax.as_of, today)}`}
            value={`${tax.salary_rate} %`}
            note="по ней облагается следующий рубль"
          />
          <Stat label="Доплатить самому" value={whole(tax.self_pay_total)} note={<SelfPayList items={tax.self_pay} today={today} />} />
          <Stat label="Вернётся по ИИС" value={whole(tax.iis_refund)} note={`за взносы ${whole(tax.iis_contributed)}`} />
        </AutoGrid>
        {tax.forecast ? (
          <div className="border-t border-line-soft pt-3">
            <ForecastLine forecast={tax.forecast} />
          </div>
        ) : null}
      </Card>
      <Section
        title={`Основная база · ${tax.salary_rate} %`}
        tipTitle="Основная база"
        tip="Зарплата и проценты иностранных банков. Шкала 13–22 %, ступени 2,4 / 5 / 20 / 50 млн ₽; в заголовке — текущая ступень."
      >
        <TaxTable
          rows={[
            { label: "Зарплата на счёт", amount: tax.salary_net },
            { label: "Начислено до налога", amount: tax.salary_gross, hint: "Восстановлено по сумме на счёт." },
            { label: "НДФЛ с зарплаты", amount: tax.salary_tax, hint: "Удерживает работодатель." },
            { label: "Проценты иностранных банков", amount: tax.foreign_interest, hint: "Без необлагаемой суммы, складываются с зарплатой." },
            { label: "Доплата по 3-НДФЛ", amount: tax.foreign_tax, note: `декларация до 30 апреля ${next}, уплата до 15 июля`, total: true },
          ]}
        />
      </Section>
      <Section
        title={`Инвестиционная база · ${tax.invest_rate} %`}
        tipTitle="Инвестиционная база"
        tip="Купоны вне ИИС, дивиденды и проценты банков РФ сверх необлагаемой суммы. Шкала 13/15 %: 15 % — с дохода сверх 2,4 млн ₽."
      >
        <TaxTable
          rows={[
            { label: "Купоны вне ИИС", amount: tax.coupons },
            { label: "Дивиденды", amount: tax.dividends },
            { label: "Удержано брокером", amount: tax.broker_withheld, hint: "С купонов, дивидендов и продаж бумаг." },
            { label: "Проценты по вкладам и счетам в банках РФ", amount: tax.russian_interest },
            { label: "Не облагается", amount: tax.exempt, hint: "1 млн ₽ × наибольшая ключевая ставка ЦБ на 1-е число месяцев года." },
            { label: "Облагается сверх лимита", amount: tax.interest_base },
            { label: "Налог с процентов", amount: tax.interest_tax, note: `по уведомлению ФНС, уплата до 1 декабря ${next}`, total: true },
          ]}
        />
        {share != null ? (
          <div className="flex flex-col gap-1 pt-1">
            <div className="flex justify-between text-[11px] text-ink-3">
              <span>Проценты против необлагаемой суммы</span>
              <span className="num">{Math.round(share * 100)} %</span>
            </div>
            <div className="h-1.5 overflow-hidden rounded-full bg-sunken">
              <div className={cn("h-full rounded-full", share >= 1 ? "bg-warning" : "bg-accent")} style={{ width: `${share * 100}%` }} />
            </div>
          </div>
        ) : null}
      </Section>
      <Section title="ИИС-3 · льготы" tipTitle="Льготы ИИС-3" tip="Купоны на ИИС не облагаются, взносы дают возврат НДФЛ с зарплаты.">
        <TaxTable
          rows={[
            { label: "Купоны на ИИС", amount: tax.iis_coupons, hint: "При выплате не облагаются; после минимального срока доход освобождается до 30 млн ₽." },
            { label: "Взносы за год", amount: tax.iis_contributed, hint: "Вычет — с суммы до 400 000 ₽, общей с ПДС, НПО и страхованием жизни." },
            { label: "Возврат НДФЛ за взносы", amount: tax.iis_refund, hint: "Из налога с зарплаты по вашей ставке.", total: true },
          ]}
        />
      </Section>
      {tax.notes.length ? (
        <div className="flex flex-col gap-0.5 text-[12px] text-ink-3">
          {tax.notes.map((note, i) => (
            <div key={i}>· {note}</div>
          ))}
        </div>
      ) : null}
    </div>
  );
}

export function TaxPage() {
  const { today, version, overview } = useBooks();
  const years = taxYears(today);
  const [year, setYear] = useState(years[years.length - 1]);
  const { data, error } = useData(() => api.taxYear(Number(year)), [year, version]);
  return (
    <PageBody>
      <PageHeader
        title="Налоги"
        subtitle={
          data ? (
            <span className="inline-flex items-center gap-1">
              По данным на {dottedDate(data.as_of)} · НДФЛ с зарплаты — расчёт по выпискам
              <InfoTip
                title="Расчёт по выпискам"
                text="Начисленная зарплата и налог с неё восстановлены по суммам на счёт по шкале 13–22 % — это оценка, а не справка работодателя: вычеты, другие работодатели и выплаты не через «Зарплату» в выписках не видны. Брокер — по его операциям, факт с 1 января."
              />
            </span>
          ) : (
            "НДФЛ за год по выпискам и операциям брокера, факт с 1 января"
          )
        }
        actions={<Segmented label="Год" value={year} onChange={setYear} items={years.map((y) => ({ value: y, label: y }))} />}
      />
      <ErrorBox error={error} />
      {!data ? (
        error ? null : <Loading />
      ) : overview && overview.accounts.length === 0 ? (
        <StartHere
          title="Здесь будет НДФЛ за год"
          text="Загрузите выписки — налог посчитается по зарплате, процентам и операциям брокера."
        />
      ) : (
        <TaxCards tax={data} today={today} />
      )}
    </PageBody>
  );
}
