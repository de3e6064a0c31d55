// The positions with yields, coupons and results, and the panel of one position with its bond's
// path to par, payments to come and trades.
import { api, errorText } from "../../core/bridge";
import { dottedDate, formatMoney, kopecks, kopecksText, monthText } from "../../core/format";
import { useData } from "../../core/hooks";
import type { BondDetail, PositionView } from "../../core/types";
import { LineChart } from "../../kit/charts/LineChart";
import { cn } from "../../kit/cn";
import { Badge } from "../../kit/controls";
import { EmptyState, Loading } from "../../kit/layout";
import { PanelRow, SidePanel } from "../../kit/SidePanel";
import { InfoTip, LabelWithTip, Tip } from "../../kit/Tip";
import { kindWord, percentText, signTone, tradeWord, wholeIn } from "./invest";

function SignedIn({ amount, currency = "RUB" }: { amount: string; currency?: string }) {
  return <span className={cn("num", signTone(amount))}>{wholeIn(amount, currency, true)}</span>;
}

function PositionName({ p }: { p: PositionView }) {
  return (
    <div className="min-w-0">
      <div className="flex flex-wrap items-center gap-1.5">
        <span>{p.name}</span>
        {p.bond?.risk === "высокий" ? (
          <Tip title="Риск высокий" text="Уровень риска по оценке брокера. Подробнее — в карточке «Риск дефолта».">
            <span>
              <Badge tone="warning">риск высокий</Badge>
            </span>
          </Tip>
        ) : null}
        {p.bond?.floating ? (
          <Tip title="Плавающий купон" text="Ставка купона не зафиксирована заранее: купон без суммы — по последнему известному, с пометкой «оценка».">
            <span>
              <Badge>плавающий</Badge>
            </span>
          </Tip>
        ) : null}
      </div>
      <div className="text-[12px] text-ink-3">
        {p.ticker} · {kindWord(p.kind)} · {String(p.quantity)} шт.{p.maturity ? ` · до ${dottedDate(p.maturity)}` : ""}
      </div>
    </div>
  );
}

function ResultCell({ p }: { p: PositionView }) {
  if (p.hold) {
    return (
      <div className="flex flex-col items-end">
        <SignedIn amount={p.hold.sell_now} />
        <span>
          <SignedIn amount={p.hold.total} />
          {p.hold.xirr != null ? <span className="text-ink-3"> · {percentText(p.hold.xirr)}</span> : null}
        </span>
      </div>
    );
  }
  return p.expected_yield != null ? <SignedIn amount={p.expected_yield} currency={p.currency} /> : <>—</>;
}

export function PositionsTable({
  positions,
  selected,
  onSelect,
}: {
  positions: PositionView[];
  selected: string | null;
  onSelect: (p: PositionView) => void;
}) {
  if (positions.length === 0) {
    return <EmptyState title="Позиций нет" text="Бумаги появятся после загрузки портфеля кнопкой «Обновить»." />;
  }
  const wide = "hidden @3xl/area:table-cell";
  return (
    <div className="overflow-x-auto">
      <table className="w-full text-[13px]">
        <thead>
          <tr className="text-left text-[12px] text-ink-3">
            <th className="py-1 font-medium">Бумага</th>
            <th className="py-1 text-right font-medium">Стоимость</th>
            <th className="py-1 text-right font-medium">
              <LabelWithTip
                title="Доходность к погашению"
                text="Годовая, если держать бумагу до погашения и получать купоны по графику. «К оферте» — если эмитент выкупит остаток номинала по номиналу в день оферты."
              >
                К погашению
              </LabelWithTip>
            </th>
            <th className={cn("py-1 text-right font-medium", wide)}>Купон</th>
            <th className={cn("py-1 text-right font-medium", wide)}>Ближайший купон</th>
            <th className="py-1 text-right font-medium">
              <LabelWithTip
                title="Результат позиции"
                text="У облигации два числа: «сейчас» — если продать сегодня (с полученными купонами), «до погашения» — если держать, от своей цены покупки. У остальных бумаг — оценка брокера."
              >
                Результат
              </LabelWithTip>
              <div className="text-[11px] font-normal">сейчас · до погашения</div>
            </th>
          </tr>
        </thead>
        <tbody>
          {positions.map((p) => (
            <tr
              key={p.uid}
              data-row-id={p.uid}
              tabIndex={0}
              aria-selected={p.uid === selected}
              className={cn("cursor-default border-t border-line-soft outline-none hover:bg-hover focus-visible:ring-2 focus-visible:ring-accent-soft", p.uid === selected && "bg-accent-soft hover:bg-accent-soft")}
              onClick={() => onSelect(p)}
              onKeyDown={(e) => {
                if (e.target === e.currentTarget && (e.key === "Enter" || e.key === " ")) {
                  e.preventDefault();
                  onSelect(p);
                }
              }}
            >
              <td className="py-1.5 pr-3">
                <PositionName p={p} />
              </td>
              <td className="num py-1.5 text-right">{formatMoney(p.value, p.currency)}</td>
              <td className="num py-1.5 text-right">
                {percentText(p.bond?.ytm)}
                {p.bond?.ytc != null ? <div className="text-[12px] text-ink-3">к оферте {percentText(p.bond.ytc)}</div> : null}
              </td>
              <td className={cn("num py-1.5 text-right whitespace-nowrap", wide)}>{percentText(p.bond?.coupon_rate)}</td>
              <td className={cn("num py-1.5 text-right whitespace-nowrap", wide)}>
                {p.bond?.next_coupon ? `${dottedDate(p.bond.next_coupon)} · ${wholeIn(p.bond.next_coupon_amount ?? "0", p.currency)}` : "—"}
              </td>
              <td className="py-1.5 text-right">
                <ResultCell p={p} />
              </td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

export function NominalPathChart({ path, cost, currency }: { path: BondDetail["path"]; cost: string | null; currency: string }) {
  const byYear = path.length > 30;
  const reached = cost != null ? path.find((p) => kopecks(p.value) >= kopecks(cost)) : undefined;
  return (
    <div className="flex flex-col gap-1 py-2">
      <LineChart
        height={150}
        points={path.map((p) => ({ key: p.day, value: Number(p.value) }))}
        xLabel={(p, i) => {
          if (i === 0) return "";
          const prev = path[i - 1].day;
          if (byYear) return p.key.slice(0, 4) !== prev.slice(0, 4) ? p.key.slice(0, 4) : "";
          return p.key.slice(0, 7) !== prev.slice(0, 7) ? monthText(p.key, true) : "";
        }}
        tip={(p) => (
          <div className="num flex flex-col gap-0.5">
            <div className="text-[11px] text-ink-3">{dottedDate(p.key)}</div>
            <div>{wholeIn(String(p.value?.toFixed(2)), currency)}</div>
            {cost != null ? <div>к цене покупки {wholeIn(kopecksText(kopecks(String(p.value?.toFixed(2))) - kopecks(cost)), currency, true)}</div> : null}
          </div>
        )}
      />
      <div className="flex items-center gap-1 text-[11px] text-ink-3">
        {cost == null
          ? "Путь к номиналу"
          : reached
            ? `Цена покупки (${wholeIn(cost, currency)}) — примерно к ${dottedDate(reached.day)}`
            : `Цена покупки — ${wholeIn(cost, currency)}`}
        <InfoTip title="Путь цены к номиналу" text="Чистая стоимость позиции (без НКД), если доходность останется нынешней; к погашению — номинал." />
      </div>
    </div>
  );
}

function two(value: number | null | undefined): string {
  return percentText(value, 2);
}

function BondRows({ p }: { p: PositionView }) {
  const b = p.bond;
  if (!b) return null;
  return (
    <>
      <PanelRow label="К погашению" hint="Годовая доходность будущих платежей от цены с НКД; «к оферте» — если остаток номинала выкупят по номиналу в день оферты.">
        {two(b.ytm)}
        {b.ytc != null ? ` · к оферте ${two(b.ytc)}` : ""}
      </PanelRow>
      <PanelRow label="Купон" hint="Годовой купон от номинала; текущая — годовой купон к цене.">
        {two(b.coupon_rate)} от номинала · текущая {two(b.current_yield)}
        {b.floating ? " · плавающий" : ""}
      </PanelRow>
      <PanelRow label="Дюрация" hint="Средний срок возврата денег по Маколею, в годах.">
        {b.duration != null ? `${b.duration.toFixed(2).replace(".", ",")} г.` : "—"}
      </PanelRow>
      <PanelRow label="Купоны за год">{b.coupons_year != null ? wholeIn(b.coupons_year, p.currency) : "—"}</PanelRow>
      <PanelRow label="До погашения" hint="Всё, что придёт (купоны и номинал), минус текущая стоимость.">
        {b.potential != null ? <SignedIn amount={b.potential} currency={p.currency} /> : "—"} · после 13 %{" "}
        {b.potential_net != null ? <SignedIn amount={b.potential_net} currency={p.currency} /> : "—"}
      </PanelRow>
      <PanelRow label="Погашение">
        {p.maturity ? dottedDate(p.maturity) : "—"}
        {b.call_date ? ` · оферта ${dottedDate(b.call_date)}` : ""}
        {b.amortization ? " · с амортизацией" : ""}
      </PanelRow>
      <PanelRow label="Рейтинг">{b.rating ?? "—"}</PanelRow>
      <PanelRow label="Риск">{b.risk ?? "—"}</PanelRow>
    </>
  );
}

function money(amount: string, currency: string): string {
  return formatMoney(amount, currency);
}

function DetailRows({ p, d }: { p: PositionView; d: BondDetail }) {
  const c = p.currency;
  return (
    <>
      {d.hold ? (
        <>
          <div className="pt-3 pb-1 text-[12px] font-semibold">
            <LabelWithTip
              title="Продать сейчас или держать"
              text="Продать сейчас — стоимость + полученные купоны − уплачено. Держать — полученное + купоны и номинал по графику − уплачено; годовых — от своей цены покупки. При дефолте не вернётся уплаченное минус полученное."
            >
              Продать сейчас или держать
            </LabelWithTip>
          </div>
          <PanelRow label="Уплачено">
            {wholeIn(d.hold.paid, c)} · получено {wholeIn(d.hold.received, c)}
          </PanelRow>
          <PanelRow label="Продать сейчас">
            <SignedIn amount={d.hold.sell_now} currency={c} />
          </PanelRow>
          <PanelRow label="Держать">
            <SignedIn amount={d.hold.total} currency={c} />
            {d.hold.xirr != null ? ` · ${percentText(d.hold.xirr)} годовых от цены покупки` : ""}
          </PanelRow>
          <PanelRow label="При дефолте">не вернётся до {wholeIn(d.hold.at_risk, c)}</PanelRow>
        </>
      ) : null}
      {d.path.length > 1 ? <NominalPathChart path={d.path} cost={d.cost_clean} currency={c} /> : null}
      {d.nominal != null ? (
        <PanelRow label="Номинал">
          {money(d.nominal, c)} · купонов в год {d.coupons_per_year ?? "—"}
        </PanelRow>
      ) : null}
      <PanelRow label="Получено">купонов {money(d.coupons_received, c)}</PanelRow>
      <div className="pt-3 pb-1 text-[12px] font-semibold">Будущие платежи</div>
      {d.flows.map((f, i) => (
        <div key={i} className="flex justify-between gap-3 py-0.5 text-[12px]">
          <span>
            {dottedDate(f.date)} · {f.kind}
            {f.estimated ? " (оценка)" : ""}
          </span>
          <span className="num">{money(f.amount, c)}</span>
        </div>
      ))}
      <div className="pt-3 pb-1 text-[12px] font-semibold">Операции</div>
      {d.trades.map((t, i) => (
        <div key={i} className="flex justify-between gap-3 py-0.5 text-[12px]">
          <span>
            {dottedDate(t.day)} · {tradeWord(t.kind)}
            {Number(t.quantity) > 0 ? ` · ${String(t.quantity)} шт.` : ""}
            {t.price != null ? ` по ${money(t.price, c)}` : ""}
          </span>
          <span className="num">{formatMoney(t.payment, c, { sign: true })}</span>
        </div>
      ))}
    </>
  );
}

function BondDetailRows({ p }: { p: PositionView }) {
  const { data, error } = useData(() => api.investBond(p.uid), [p.uid]);
  if (error != null) return <div className="py-2 text-[12px] text-critical">{errorText(error)}</div>;
  if (!data) return <Loading />;
  return <DetailRows p={p} d={data} />;
}

export function PositionPanel({ position, onClose }: { position: PositionView; onClose: () => void }) {
  const p = position;
  return (
    <SidePanel
      badge={<Badge>{kindWord(p.kind)}</Badge>}
      onClose={onClose}
      header={
        <div>
          <div className="text-[15px] font-semibold">{p.name}</div>
          <div className="num text-[12px] text-ink-3">
            {p.ticker} · {String(p.quantity)} шт. · {formatMoney(p.value, p.currency)}
          </div>
        </div>
      }
    >
      <BondRows p={p} />
      <PanelRow label="Цена">
        {p.price != null ? money(p.price, p.currency) : "—"}
        {p.nkd != null ? ` + НКД ${money(p.nkd, p.currency)}` : ""}
        {p.average != null ? ` · средняя покупки ${money(p.average, p.currency)}` : ""}
      </PanelRow>
      {p.bond ? <BondDetailRows p={p} /> : null}
    </SidePanel>
  );
}
