// Texts of the investments page: percentages, the real rate, account titles, instrument and
// trade words, month labels and the years until an IIS income is exempt.
import { formatMoney, monthNominative, monthText } from "../../core/format";

export function percentText(value: number | null | undefined, digits = 1): string {
  if (value == null || !Number.isFinite(value)) return "—";
  return `${value.toFixed(digits).replace(".", ",")} %`;
}

export function realRate(rate: number | null | undefined, inflation: number | null | undefined): number | null {
  if (rate == null || inflation == null) return null;
  return ((1 + rate / 100) / (1 + inflation / 100) - 1) * 100;
}

// An account's value history the synchronisation could not compute, worded as its answer has it.
export function noHistoryText(reason: string | null | undefined): string | null {
  return reason ? `истории стоимости нет — ${reason}` : null;
}

export function accountTitle(name: string, kind: string): string {
  const n = name.trim().toLowerCase();
  const k = kind.trim().toLowerCase();
  if (!k || n.startsWith(k)) return name;
  if (k.startsWith(n)) return kind;
  return `${name} · ${kind}`;
}

const KINDS: Record<string, string> = { bond: "облигация", share: "акция", etf: "фонд", currency: "валюта", futures: "фьючерс" };

export function kindWord(kind: string): string {
  return KINDS[kind] ?? kind;
}

const TRADES: Record<string, string> = {
  BUY: "покупка",
  SELL: "продажа",
  COUPON: "купон",
  BOND_REPAYMENT_FULL: "погашение",
  BOND_REPAYMENT: "амортизация",
  DIVIDEND: "дивиденды",
  BOND_TAX: "налог с купона",
  DIVIDEND_TAX: "налог с дивидендов",
  BROKER_FEE: "комиссия",
};

export function tradeWord(kind: string): string {
  return TRADES[kind] ?? kind;
}

// "YYYY-MM" or a day: short month, with the year's last two digits on the first and every January.
export function paymentMonthLabel(month: string, index: number): string {
  const day = month.length === 7 ? `${month}-01` : month;
  const short = monthText(day, true);
  return index === 0 || day.slice(5, 7) === "01" ? `${short} ${day.slice(2, 4)}` : short;
}

export function paymentMonthTip(month: string): string {
  const day = month.length === 7 ? `${month}-01` : month;
  return `${monthText(day, true)} ${day.slice(0, 4)}`;
}

export function keyRateMonth(month: string): string {
  const day = month.length === 7 ? `${month}-01` : month;
  return `${monthNominative(day)} ${day.slice(0, 4)}`;
}

const YEAR_MS = 31_557_600_000;

export function yearsUntil(day: string, today: string): string {
  const years = Math.max(0, (Date.parse(`${day}T00:00:00Z`) - Date.parse(`${today}T00:00:00Z`)) / YEAR_MS);
  return years.toFixed(1).replace(".", ",");
}

export function wholeIn(amount: string, currency = "RUB", sign = false): string {
  return formatMoney(amount, currency, { whole: true, sign });
}

export function signTone(amount: string | null): string {
  if (amount == null) return "";
  return amount.trim().startsWith("-") && /[1-9]/.test(amount) ? "text-critical" : "text-good";
}
