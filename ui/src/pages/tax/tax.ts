// The tax page's texts: years, the as-of phrase, the forecast sentence, the interest share.
import { dayText, formatMoney, kopecks, parseDay } from "../../core/format";
import type { RateForecastView } from "../../core/types";

export const FIRST_TAX_YEAR = 2025;

export function taxYears(today: string): string[] {
  const last = Number(today.slice(0, 4));
  if (last < FIRST_TAX_YEAR) return [String(last)];
  const years: string[] = [];
  for (let y = FIRST_TAX_YEAR; y <= last; y++) years.push(String(y));
  return years;
}

export function asOfText(asOf: string, today?: string): string {
  return asOf.endsWith("-12-31") ? `на конец ${asOf.slice(0, 4)}` : `на ${dayText(asOf, today)}`;
}

const PREPOSITIONAL = [
  "январе", "феврале", "марте", "апреле", "мае", "июне", "июле", "августе", "сентябре", "октябре", "ноябре", "декабре",
];
const GENITIVE = [
  "января", "февраля", "марта", "апреля", "мая", "июня", "июля", "августа", "сентября", "октября", "ноября", "декабря",
];

function whole(amount: string): string {
  return formatMoney(amount, "RUB", { whole: true });
}

export function forecastMonth(forecast: RateForecastView): string {
  return `в ${PREPOSITIONAL[parseDay(forecast.sample_month).getMonth()]}`;
}

// The sentence after the lead "Если зарплата останется как в …".
export function forecastText(f: RateForecastView): string {
  if (f.next_rate == null) return `ставка ${f.rate} % — верхняя ступень, до конца года не изменится.`;
  if (f.from_month) {
    return `ставка ${f.next_rate} % — с ${GENITIVE[parseDay(f.from_month).getMonth()]}, выплата станет меньше на ≈\u00a0${whole(f.payout_drop ?? "0")} в месяц.`;
  }
  return `до конца года ставка останется ${f.rate} %: к 31 декабря начислено ≈\u00a0${whole(f.year_end_gross)}, ${f.next_rate} % — с ${whole(f.threshold ?? "0")}.`;
}

// Interest against the tax-free amount: 1 when there is interest and no allowance, never NaN.
export function exemptShare(interest: string, exempt: string): number {
  const limit = kopecks(exempt);
  const got = kopecks(interest);
  if (limit <= 0n) return got > 0n ? 1 : 0;
  return Math.min(1, Number(got) / Number(limit));
}
