// "Распределение": the plan of the current and next payout, past payouts against their plans,
// and the parameters behind them.
import { useState } from "react";
import { useBooks } from "../../core/books";
import { api } from "../../core/bridge";
import { useData } from "../../core/hooks";
import { useNavigation } from "../../core/navigation";
import { Tabs } from "../../kit/Segmented";
import { ErrorBox, Loading, PageBody, PageHeader } from "../../kit/layout";
import { StartHere } from "../../shell/StartHere";
import { BalanceDialog } from "../account/BalanceDialog";
import { DistributionParams } from "./DistributionParams";
import { PastPayouts } from "./PastPayouts";
import { CurrentPayoutCard, NextPayoutCard } from "./PlanCards";

type Tab = "next" | "history" | "params";

export function DistributionPage() {
  const { today, version, changed, account } = useBooks();
  const { navigate } = useNavigation();
  const { data, error } = useData(() => api.distribution(), [version]);
  const [tab, setTab] = useState<Tab>("next");
  const [target, setTarget] = useState<{ account: string; day: string } | null>(null);

  const enterBalance = (folder: string, day: string) => {
    if (account(folder)) setTarget({ account: folder, day });
    else navigate({ page: "account", id: folder });
  };
  const toParams = () => setTab("params");
  const dialogAccount = target ? account(target.account) : undefined;

  const body = () => {
    if (!data) return error ? null : <Loading />;
    if (data.accounts.length === 0) {
      return (
        <StartHere
          title="Здесь будет план распределения зарплаты"
          text="Загрузите выписки — затем задайте роли счетов: куда приходит выплата, что пополнять и куда откладывать."
        />
      );
    }
    return (
      <div className="flex flex-col gap-4">
        <Tabs
          value={tab}
          onChange={setTab}
          items={[
            { value: "next", label: data.current ? "Текущая выплата" : "Ближайшая выплата" },
            { value: "history", label: "Прошлые выплаты" },
            { value: "params", label: "Параметры" },
          ]}
        />
        {tab === "next" ? (
          <div className="flex flex-col gap-4">
            {data.current ? (
              <CurrentPayoutCard plan={data.current} accounts={data.accounts} today={today} onEnterBalance={enterBalance} onParams={toParams} />
            ) : null}
            <NextPayoutCard plan={data.next} following={data.current != null} today={today} onEnterBalance={enterBalance} onParams={toParams} />
          </div>
        ) : null}
        {tab === "history" ? <PastPayouts payouts={data.payouts} today={today} /> : null}
        {tab === "params" ? <DistributionParams data={data} onChanged={changed} /> : null}
      </div>
    );
  };

  return (
    <PageBody>
      <PageHeader title="Распределение" subtitle="выплаты по конвертам, статьям и накоплениям" />
      <ErrorBox error={error} />
      {body()}
      {target && dialogAccount ? (
        <BalanceDialog
          account={dialogAccount}
          today={today}
          day={target.day}
          open
          onOpenChange={(open) => !open && setTarget(null)}
          onSaved={changed}
        />
      ) : null}
    </PageBody>
  );
}
