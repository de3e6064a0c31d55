// Texts of money, numbers, dates and plural forms, the same on every page. Money works on the
// core's decimal text, never on a float, so no kopeck is lost and nothing is rounded unasked.

const NBSP = "\u00a0";
const MINUS = "\u2212";

const SYMBOLS: Record<string, string> = {
  RUB: "₽",
  USD: "$",
  EUR: "€",
  CNY: "¥",
  KZT: "₸",
  TRY: "₺",
  GBP: "£",
  AED: "AED",
};

export function currencySymbol(code: string): string {
  return SYMBOLS[code] ?? code;
}

export interface MoneyOptions {
  whole?: boolean;
  sign?: boolean;
  bare?: boolean;
}

// Adds one to a run of decimal digits ("999" → "1000").
function incrementDigits(digits: string): string {
  const out = digits.split("");
  for (let i = out.length - 1; i >= 0; i--) {
    if (out[i] !== "9") {
      out[i] = String(Number(out[i]) + 1);
      return out.join("");
    }
    out[i] = "0";
  }
  return "1" + out.join("");
}

export function groupDigits(digits: string): string {
  return digits.replace(/\B(?=(\d{3})+(?!\d))/g, NBSP);
}

export function formatMoney(amount: string, currency = "RUB", options: MoneyOptions = {}): string {
  let text = amount.trim();
  const negative = text.startsWith("-");
  if (text.startsWith("-") || text.startsWith("+")) text = text.slice(1);
  const [intRaw = "", fracRaw = ""] = text.split(".");
  let int = intRaw.replace(/^0+(?=\d)/, "") || "0";
  let frac = (fracRaw + "00").slice(0, 2);
  if (options.whole) {
    if (Number(frac) >= 50) int = incrementDigits(int);
    frac = "";
  }
  const zero = /^0+$/.test(int) && /^0*$/.test(frac);
  const sign = zero ? "" : negative ? MINUS : options.sign ? "+" : "";
  const fraction = frac ? "," + frac : "";
  const symbol = options.bare ? "" : NBSP + currencySymbol(currency);
  return sign + groupDigits(int) + fraction + symbol;
}

export function approxRub(amount: string | null | undefined): string {
  if (amount == null) return "—";
  return "≈" + NBSP + formatMoney(amount, "RUB", { whole: true });
}

// Axis labels: numbers below a thousand (with one decimal when not whole), thousands, or millions
// with one decimal below ten million.
export function compactNumber(value: number): string {
  const sign = value < 0 ? MINUS : "";
  const abs = Math.abs(value);
  if (abs < 1000) {
    const tenths = Math.round(abs * 10);
    if (tenths === 0) return "0";
    return sign + (tenths % 10 === 0 ? String(tenths / 10) : (tenths / 10).toFixed(1).replace(".", ","));
  }
  if (abs < 1_000_000) return sign + groupDigits(String(Math.round(abs / 1000))) + NBSP + "тыс";
  const millions = abs / 1_000_000;
  const text = millions < 10 ? millions.toFixed(1).replace(/\.0$/, "") : String(Math.round(millions));
  return sign + groupDigits(text).replace(".", ",") + NBSP + "млн";
}

// Exact sums of money texts in kopecks.
export function kopecks(amount: string): bigint {
  let text = amount.trim();
  const negative = text.startsWith("-");
  if (text.startsWith("-") || text.startsWith("+")) text = text.slice(1);
  const [int = "0", frac = ""] = text.split(".");
  const value = BigInt(int || "0") * 100n + BigInt((frac + "00").slice(0, 2));
  return negative ? -value : value;
}

export function kopecksText(value: bigint): string {
  const negative = value < 0n;
  const abs = negative ? -value : value;
  const int = abs / 100n;
  const frac = String(abs % 100n).padStart(2, "0");
  return (negative ? "-" : "") + String(int) + "." + frac;
}

export function sumMoney(amounts: Iterable<string | null | undefined>): string {
  let total = 0n;
  for (const a of amounts) if (a != null) total += kopecks(a);
  return kopecksText(total);
}

export function plural(n: number, one: string, few: string, many: string): string {
  const mod10 = Math.abs(n) % 10;
  const mod100 = Math.abs(n) % 100;
  if (mod10 === 1 && mod100 !== 11) return one;
  if (mod10 >= 2 && mod10 <= 4 && (mod100 < 10 || mod100 >= 20)) return few;
  return many;
}

const MONTHS_GENITIVE = [
  "января", "февраля", "марта", "апреля", "мая", "июня",
  "июля", "августа", "сентября", "октября", "ноября", "декабря",
];
const MONTHS_NOMINATIVE = [
  "январь", "февраль", "март", "апрель", "май", "июнь",
  "июль", "август", "сентябрь", "октябрь", "ноябрь", "декабрь",
];
const MONTHS_SHORT = ["янв", "фев", "мар", "апр", "май", "июн", "июл", "авг", "сен", "окт", "ноя", "дек"];
const WEEKDAYS = ["воскресенье", "понедельник", "вторник", "среда", "четверг", "пятница", "суббота"];

function capitalize(text: string): string {
  return text.charAt(0).toUpperCase() + text.slice(1);
}

// Local date parts: toISOString and new Date("YYYY-MM-DD") would be UTC.
export function isoDay(date: Date): string {
  const y = String(date.getFullYear()).padStart(4, "0");
  const m = String(date.getMonth() + 1).padStart(2, "0");
  const d = String(date.getDate()).padStart(2, "0");
  return `${y}-${m}-${d}`;
}

export function parseDay(iso: string): Date {
  const [y, m, d] = iso.split("-").map(Number);
  return new Date(y, m - 1, d);
}

export function addDays(iso: string, n: number): string {
  const date = parseDay(iso);
  date.setDate(date.getDate() + n);
  return isoDay(date);
}

function yearOf(today?: string): number {
  return today ? Number(today.slice(0, 4)) : new Date().getFullYear();
}

export function dayText(iso: string, today?: string): string {
  const date = parseDay(iso);
  const text = `${date.getDate()} ${MONTHS_GENITIVE[date.getMonth()]}`;
  return date.getFullYear() === yearOf(today) ? text : `${text} ${date.getFullYear()}`;
}

export function dayHeading(iso: string, today: string): string {
  if (iso === today) return "Сегодня";
  if (iso === addDays(today, -1)) return "Вчера";
  return `${capitalize(WEEKDAYS[parseDay(iso).getDay()])}, ${dayText(iso, today)}`;
}

export function dottedDate(iso: string): string {
  const [y, m, d] = iso.split("-");
  return `${d}.${m}.${y}`;
}

export function monthText(iso: string, short = false): string {
  const date = parseDay(iso);
  if (short) return MONTHS_SHORT[date.getMonth()];
  return `${MONTHS_NOMINATIVE[date.getMonth()]} ${date.getFullYear()}`;
}

export function periodTitle(start: string, end: string, today?: string): string {
  if (start.endsWith("-01") && start.slice(0, 7) === end.slice(0, 7)) return capitalize(monthText(start));
  return `${dayText(start, today)} — ${dayText(end, today)}`;
}

export function rangeText(start: string, end: string, today?: string): string {
  if (start === end) return dayText(start, today);
  const a = parseDay(start);
  const b = parseDay(end);
  const full = (d: Date) => `${d.getDate()} ${MONTHS_GENITIVE[d.getMonth()]} ${d.getFullYear()}`;
  if (a.getFullYear() !== b.getFullYear()) return `${full(a)} – ${full(b)}`;
  const year = a.getFullYear() === yearOf(today) ? "" : ` ${a.getFullYear()}`;
  if (a.getMonth() === b.getMonth()) {
    return `${a.getDate()}–${b.getDate()} ${MONTHS_GENITIVE[a.getMonth()]}${year}`;
  }
  const short = (d: Date) => `${d.getDate()} ${MONTHS_GENITIVE[d.getMonth()]}`;
  return `${short(a)} – ${short(b)}${year}`;
}

export function monthNominative(iso: string): string {
  return MONTHS_NOMINATIVE[parseDay(iso).getMonth()];
}
