// "Справочник": accounts, parties, categories, cards and the agent's proposals, each change one
// registry edit with undo, after which every page reloads.
import { useState } from "react";
import { ErrorBox, Loading, PageBody, PageHeader } from "../../kit/layout";
import { Tabs } from "../../kit/Segmented";
import { focusRow } from "../../kit/SidePanel";
import { InfoTip } from "../../kit/Tip";
import { AccountsTab } from "./AccountsTab";
import { CardsTab } from "./CardsTab";
import { CategoriesTab } from "./CategoriesTab";
import { PartiesTab } from "./PartiesTab";
import { PartyPanel } from "./PartyPanel";
import { ProposalsTab } from "./ProposalsTab";
import { useDirectory } from "./useDirectory";

type Tab = "accounts" | "parties" | "categories" | "cards" | "proposals";

export function DirectoryPage({ initialParty }: { initialParty?: number }) {
  const state = useDirectory();
  const { directory, error } = state;
  const [tab, setTab] = useState<Tab>(initialParty != null ? "parties" : "accounts");
  const [selected, setSelected] = useState<number | null>(initialParty ?? null);
  const party = selected == null ? undefined : directory?.parties.find((p) => p.id === selected);

  const close = () => {
    if (selected != null) focusRow(`party-${selected}`);
    setSelected(null);
  };

  const body = () => {
    if (!directory) return <Loading />;
    const { accounts, parties, categories, cards, proposals } = directory;
    return (
      <div className="flex flex-col gap-4">
        <Tabs
          value={tab}
          onChange={(next) => {
            setTab(next);
            setSelected(null);
          }}
          items={[
            { value: "accounts", label: `Счета · ${accounts.length}` },
            { value: "parties", label: `Стороны · ${parties.length}` },
            { value: "categories", label: `Категории · ${categories.length}` },
            { value: "cards", label: `Карты · ${cards.length}` },
            { value: "proposals", label: `Предложения агента · ${proposals.length}` },
          ]}
        />
        {tab === "accounts" ? <AccountsTab accounts={accounts} state={state} /> : null}
        {tab === "parties" ? (
          <PartiesTab parties={parties} categories={categories} state={state} selected={selected} onSelect={setSelected} />
        ) : null}
        {tab === "categories" ? <CategoriesTab categories={categories} state={state} /> : null}
        {tab === "cards" ? <CardsTab cards={cards} state={state} /> : null}
        {tab === "proposals" ? <ProposalsTab proposals={proposals} state={state} /> : null}
      </div>
    );
  };

  return (
    <div className="relative flex min-h-0 flex-1">
      <PageBody>
        <PageHeader
          title="Справочник"
          info={
            <InfoTip
              title="Зачем справочник"
              text="По нему выписки раскладываются по счетам, а текст для агента обезличивается. Правки применяются сразу, отчёты пересчитываются."
            />
          }
        />
        <ErrorBox error={error} />
        {body()}
      </PageBody>
      {party && directory ? (
        <PartyPanel key={party.id} party={party} categories={directory.categories} state={state} onClose={close} />
      ) : null}
    </div>
  );
}
