// What the account page decides from an account: the archive refusal and the chart's labels.
import { formatMoney, kopecks, parseDay } from "../../core/format";
import type { AccountView } from "../../core/types";

export function archiveRefusal(account: AccountView | undefined): string | null {
  if (!account || account.archived) return null;
  if (account.balance == null) {
    return "В архив убирается только пустой счёт. Остаток этого счёта неизвестен — введите остаток 0 на день закрытия, затем архивируйте.";
  }
  if (kopecks(account.balance) !== 0n) {
    return `В архив убирается только пустой счёт, а на нём сейчас ${formatMoney(account.balance, account.currency)}. Переведите остаток на другой счёт — когда в выписке будет ноль, счёт можно убрать.`;
  }
  return null;
}

const SHORT = ["янв", "фев", "мар", "апр", "май", "июн", "июл", "авг", "сен", "окт", "ноя", "дек"];

// Many points: month names on the 1st; some: Mondays as 5.03; few: every day.
export function historyLabel(day: string, count: number): string {
  const date = parseDay(day);
  if (count > 70) return date.getDate() === 1 ? SHORT[date.getMonth()] : "";
  if (count > 20 && date.getDay() !== 1) return "";
  return `${date.getDate()}.${String(date.getMonth() + 1).padStart(2, "0")}`;
}
