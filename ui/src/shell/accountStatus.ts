// The status of an account's balance: the sidebar's dot and the account page's badge.
import { dayText } from "../core/format";
import type { AccountView } from "../core/types";
import type { DotTone } from "../kit/StatusDot";

export interface AccountStatus {
  tone: DotTone;
  hollow: boolean;
  label: string;
}

export function accountStatus(account: AccountView, today: string): AccountStatus {
  if (account.archived) return { tone: "neutral", hollow: false, label: "В архиве: скрыт, но считается в капитале" };
  if (account.balance == null) {
    return { tone: "critical", hollow: true, label: "Остатка нет — в выписках его нет, введите текущий" };
  }
  if (account.stale) {
    const day = account.as_of ?? account.data_to;
    return { tone: "warning", hollow: false, label: `Остаток на ${dayText(day, today)} — выписки старше двух недель` };
  }
  if (account.as_of === today) return { tone: "good", hollow: false, label: "Остаток на сегодня" };
  return { tone: "good", hollow: false, label: `Остаток на ${dayText(account.as_of ?? account.data_to, today)}` };
}

export const DOT_LEGEND =
  "актуален: остаток из свежей выписки\n" +
  "выписки старше двух недель — остаток мог измениться\n" +
  "остатка нет — введите текущий на странице счёта\n" +
  "в архиве: скрыт, но считается в капитале\n" +
  "Наведите на счёт — дата остатка.";
