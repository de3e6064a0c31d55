// The settings of one party: names in statements, own account without statements, category,
// incoming money and payouts.
import { Trash2 } from "lucide-react";
import { useState, type KeyboardEvent } from "react";
import { plural } from "../../core/format";
import type { CategoryView, PartyView } from "../../core/types";
import { CategorySelect } from "../../edits/CategorySelect";
import { Badge, Input, Select } from "../../kit/controls";
import { ConfirmButton } from "../../kit/ConfirmButton";
import { InlineRename } from "../../kit/InlineRename";
import { PanelRow, SidePanel } from "../../kit/SidePanel";
import { InfoTip } from "../../kit/Tip";
import { AliasList } from "./AliasList";
import { payDaysText } from "./PartiesTab";
import type { DirectoryState } from "./useDirectory";

function operationsText(party: PartyView): string {
  if (party.owner) return "свои счета и переводы";
  const n = party.operations;
  return n > 0 ? `${n} ${plural(n, "операция", "операции", "операций")}` : "не встречалась";
}

// Enter leaves a field like a blur does.
function leaveOnEnter(e: KeyboardEvent<HTMLInputElement>) {
  if (e.key === "Enter") e.currentTarget.blur();
}

function PartyUntrackedField({ party, run }: { party: PartyView; run: DirectoryState["run"] }) {
  const [bank, setBank] = useState(party.bank);
  const send = (untracked: boolean) =>
    void run({ op: "set_untracked", party: party.id, untracked, bank: bank.trim(), drop_alias: null }, `«${party.label}»`);
  return (
    <div className="flex flex-col gap-1.5">
      <div className="flex items-center gap-1">
        <Select aria-label="Свой счёт без выписок" value={party.untracked ? "yes" : "no"} onChange={(e) => send(e.target.value === "yes")}>
          <option value="no">нет — сторона</option>
          <option value="yes">да — без выписок</option>
        </Select>
        <InfoTip
          title="Свой счёт без выписок"
          text="Ваш счёт, выписки которого вы не ведёте (вклад в другом банке, договор без выписок). Переводы на него и с него — свои: не трата и не доход; о второй стороне они не напоминают, в «Полноте данных» и на Обзоре — отдельной строкой. Агент видит только название."
        />
      </div>
      {party.untracked ? (
        <Input
          placeholder="банк, например ВТБ"
          aria-label="Банк счёта"
          value={bank}
          onChange={(e) => setBank(e.target.value)}
          onKeyDown={leaveOnEnter}
          onBlur={() => {
            if (bank.trim() !== party.bank) send(true);
          }}
        />
      ) : null}
    </div>
  );
}

function PartySourceField({ party, run }: { party: PartyView; run: DirectoryState["run"] }) {
  const [days, setDays] = useState(payDaysText(party.pay_days));
  const squeezed = (text: string) => text.replace(/\s/g, "");
  return (
    <div className="flex flex-col gap-1.5">
      <div className="flex items-center gap-1">
        <Select
          aria-label="Распределение"
          value={party.distribute ? "yes" : "no"}
          onChange={(e) => void run({ op: "set_source", party: party.id, distribute: e.target.value === "yes", days })}
        >
          <option value="no">не распределять</option>
          <option value="yes">распределять</option>
        </Select>
        <InfoTip
          title="Распределение"
          text="Источник выплат: его поступления распределяются по конвертам и статьям. Дни выплат группируют поступления в выплаты и дают дату следующей; пусто — выплата по факту поступления."
        />
      </div>
      {party.distribute ? (
        <Input
          inputMode="numeric"
          placeholder="обычные дни выплат: 5, 20"
          aria-label="Дни выплат"
          value={days}
          onChange={(e) => setDays(e.target.value)}
          onKeyDown={leaveOnEnter}
          onBlur={() => {
            if (squeezed(days) !== squeezed(party.pay_days)) {
              void run({ op: "set_source", party: party.id, distribute: true, days });
            }
          }}
        />
      ) : null}
    </div>
  );
}

export function PartyPanel({
  party,
  categories,
  state,
  onClose,
}: {
  party: PartyView;
  categories: CategoryView[];
  state: DirectoryState;
  onClose: () => void;
}) {
  const { edit, run } = state;
  const badge = party.owner ? (
    <Badge tone="accent">владелец</Badge>
  ) : party.untracked ? (
    <Badge tone="accent">свой счёт без выписок</Badge>
  ) : (
    <Badge>сторона</Badge>
  );
  return (
    <SidePanel
      badge={badge}
      onClose={onClose}
      header={
        <div className="text-[16px] font-semibold">
          <InlineRename
            value={party.label}
            label="Переименовать"
            onSave={(label) => edit({ op: "update_party", id: party.id, label, incoming: party.incoming })}
          />
        </div>
      }
    >
      <PanelRow label="Операций">{operationsText(party)}</PanelRow>
      <PanelRow label="Имена в выписках">
        <AliasList
          aliases={party.aliases}
          onAdd={(pattern) => edit({ op: "add_alias", party: party.id, pattern })}
          onDelete={(id) => void run({ op: "delete_alias", id }, `у «${party.label}»`)}
        />
      </PanelRow>
      {party.owner ? null : (
        <PanelRow label="Свой счёт">
          <PartyUntrackedField key={`${party.id}-${party.bank}`} party={party} run={run} />
        </PanelRow>
      )}
      {party.owner || party.untracked ? null : (
        <>
          <PanelRow label="Категория">
            <CategorySelect
              categories={categories}
              value={party.category}
              empty="по метке стороны"
              label="Категория стороны"
              className="w-full"
              onChange={(category) => void run({ op: "set_party_category", party: party.id, category })}
            />
          </PanelRow>
          <PanelRow label="Входящие">
            <Select
              aria-label="Входящие от стороны"
              title="Возврат — входящие от стороны уменьшают траты на неё, а не считаются доходом"
              className="w-full"
              value={party.incoming}
              onChange={(e) => void run({ op: "update_party", id: party.id, label: party.label, incoming: e.target.value })}
            >
              <option value="income">доход</option>
              <option value="refund">возврат — уменьшают траты</option>
            </Select>
          </PanelRow>
          <PanelRow label="Распределение">
            <PartySourceField key={`${party.id}-${party.pay_days}`} party={party} run={run} />
          </PanelRow>
        </>
      )}
      {party.owner ? null : (
        <div className="pt-3">
          <ConfirmButton
            variant="ghost"
            size="sm"
            confirm="Удалить сторону?"
            onConfirm={() => {
              onClose();
              void run({ op: "delete_party", id: party.id }, `«${party.label}»`);
            }}
          >
            <Trash2 size={13} /> Удалить сторону
          </ConfirmButton>
        </div>
      )}
    </SidePanel>
  );
}
