// An individual investment account: this year's contributions and refund, when its income
// becomes exempt, and the forecast over the whole term.
import { dottedDate, kopecks } from "../../core/format";
import type { IisScenario, IisView } from "../../core/types";
import { AutoGrid, Card, CardHeader, Stat } from "../../kit/layout";
import { accountTitle, percentText, wholeIn, yearsUntil } from "./invest";
import { LabelWithTip } from "../../kit/Tip";

function ScenarioBox({ title, s }: { title: string; s: IisScenario }) {
  return (
    <div className="flex flex-col gap-1 rounded-md bg-sunken px-3 py-2 text-[12px] text-ink-2">
      <div className="font-medium text-ink">{title}</div>
      <div className="num text-[20px] font-semibold text-ink">{wholeIn(s.value_end)}</div>
      <div className="num">
        внесено {wholeIn(s.contributed)} · вычетами вернётся {wholeIn(s.refunds)}
      </div>
      <div className="num">доход без налога {wholeIn(s.income)}</div>
      <div className="num">
        {percentText(s.xirr_with)} годовых с вычетом <span className="text-ink-3">· без вычета {percentText(s.xirr_without)}</span>
      </div>
    </div>
  );
}

export function IisCard({ entry, today }: { entry: IisView; today: string }) {
  const share = kopecks(entry.base) > 0n ? Math.min(1, Number(entry.contributed) / Number(entry.base)) : 0;
  const forecast = entry.full_term;
  return (
    <Card className="flex flex-col gap-3 p-4" data-card="iis">
      <CardHeader
        title={
          <LabelWithTip
            title="Правила ИИС-3"
            text={`Вычет на взносы — с суммы до 400 000 ₽ в год, общей с ПДС, НПО и страхованием жизни; возвращается НДФЛ с зарплаты по вашей шкале (по начисленной за год ≈ ${wholeIn(entry.gross)}, восстановлено по суммам на счёт). Доход ИИС-3 освобождается после минимального срока, до 30 млн ₽. Закрыть раньше — вычеты на взносы придётся вернуть, доход облагается. Правила — на ноябрь 2026, сверяйте с НК при изменениях.`}
          >
            {accountTitle(entry.account, "ИИС-3")} · открыт {dottedDate(entry.opened)}
          </LabelWithTip>
        }
      />
      <AutoGrid min={180}>
        <Stat label={`Внесено за ${entry.year}`} value={wholeIn(entry.contributed)} note={`лимит вычета ${wholeIn(entry.base)}`} />
        <Stat
          label="Возврат НДФЛ за год"
          value={wholeIn(entry.refund)}
          note={kopecks(entry.left) >= 100n ? `внесите ещё ${wholeIn(entry.left)} — вернётся +${wholeIn(entry.refund_more)}` : "лимит года выбран"}
        />
        <Stat
          label="Доход без налога"
          value={entry.exempt_from ? `с ${dottedDate(entry.exempt_from)}` : "—"}
          note={entry.exempt_from ? `через ${yearsUntil(entry.exempt_from, today)} г. · срок ${entry.term} лет` : "старый ИИС — другие правила"}
        />
      </AutoGrid>
      <div className="h-1.5 overflow-hidden rounded-full bg-sunken">
        <div className="h-full rounded-full bg-accent" style={{ width: `${share * 100}%` }} />
      </div>
      {forecast ? (
        <div className="flex flex-col gap-2">
          <div className="text-[12px] font-semibold">
            <LabelWithTip
              title="Как считается прогноз"
              text={`Счёт растёт по доходности к погашению облигаций портфеля (${percentText(forecast.rate)}), погашенное вкладывается под ту же доходность — это допущение, ставки будут меняться. Возврат НДФЛ — условно в мае следующего года.`}
            >
              Весь срок — до {dottedDate(forecast.end)}
            </LabelWithTip>
          </div>
          <div className="grid gap-3 @xl/area:grid-cols-2">
            <ScenarioBox title="Как сейчас — без новых взносов" s={forecast.as_is} />
            <ScenarioBox title="Вносить по 400 000 ₽ каждый год" s={forecast.full} />
          </div>
          <div className="num text-[12px] text-ink-2">
            Закрыть счёт сегодня — вернуть вычеты и налог с дохода: {wholeIn(forecast.early_cost)}
          </div>
        </div>
      ) : (
        <div className="text-[12px] text-ink-3">Закрыть раньше срока — вычеты вернуть, доход облагается</div>
      )}
    </Card>
  );
}
