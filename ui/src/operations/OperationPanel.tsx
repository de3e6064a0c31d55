// Every detail of one operation in the side panel.
import { Tag } from "lucide-react";
import { useState } from "react";
import { useBooks } from "../core/books";
import { useNavigation } from "../core/navigation";
import { HighlightNumbers } from "../core/HighlightNumbers";
import { approxRub, dayText, dottedDate, formatMoney } from "../core/format";
import type { OpView } from "../core/types";
import { NamePartyDialog } from "../edits/NamePartyDialog";
import { OperationCategory } from "../edits/OperationCategory";
import { Badge, Button, LinkButton } from "../kit/controls";
import { focusRow, PanelRow, SidePanel } from "../kit/SidePanel";
import { Tip } from "../kit/Tip";
import { OperationAmount } from "./OperationRow";
import { GROUPS, groupLabel, isNeutral, operationTitle, rowKind } from "./rows";

const CATEGORY_GROUPS = new Set(["поступление", "трата", "вне итогов", "без пары"]);
const UNNAMED_TIP =
  "Справочник знает только, что это организация. Дайте ей своё название — такие операции он будет узнавать сам.";
const NAME_TIP = "Своё название второй стороны с правилом: справочник будет узнавать такие операции сам.";

function Badges({ op }: { op: OpView }) {
  const explanation = GROUPS[op.group]?.explanation;
  const label = groupLabel(op.group);
  const group = <Badge tone={op.group === "без пары" ? "warning" : "neutral"}>{label}</Badge>;
  return (
    <>
      {explanation ? (
        <Tip text={explanation} title={label}>
          <span tabIndex={0}>{group}</span>
        </Tip>
      ) : (
        group
      )}
      {op.mark ? <Badge tone={op.mark === "refund" ? "warning" : "neutral"}>{rowKind(op).label}</Badge> : null}
    </>
  );
}

export function OperationPanel({
  op,
  today,
  onClose,
  onAccount,
}: {
  op: OpView;
  today: string;
  onClose: () => void;
  onAccount: (id: string) => void;
}) {
  const { changed } = useBooks();
  const [naming, setNaming] = useState(false);
  const neutral = isNeutral(op.group);
  const title = operationTitle(op);
  const header = (
    <div className="flex flex-col gap-0.5">
      <div title={title} className="line-clamp-3 text-[13px] [overflow-wrap:anywhere] text-ink-2">
        {title}
      </div>
      <OperationAmount op={op} className="text-[24px] font-semibold" />
      {op.currency !== "RUB" && op.amount_rub != null && !neutral ? (
        <div className="num text-[12px] text-ink-3">{approxRub(op.amount_rub)} по курсу ЦБ на день операции</div>
      ) : null}
    </div>
  );
  const c = op.counterpart;
  return (
    <SidePanel badge={<Badges op={op} />} onClose={onClose} header={header}>
      <PanelRow label="Дата">
        {dayText(op.date, today)}
        {op.time ? `, ${op.time.slice(0, 5)}` : ""}
      </PanelRow>
      {op.day !== op.date ? <PanelRow label="Проведена">{dottedDate(op.day)}</PanelRow> : null}
      <PanelRow label="Счёт">
        <LinkButton onClick={() => onAccount(op.account)}>{op.account_name}</LinkButton>
      </PanelRow>
      {c ? (
        <PanelRow label="Вторая сторона">
          <LinkButton onClick={() => onAccount(c.account)}>{c.account_name}</LinkButton>{" "}
          <span className="num">{formatMoney(c.amount, c.currency, { sign: true })}</span>
        </PanelRow>
      ) : null}
      {op.fx_unpaired ? <PanelRow label="Вторая сторона">второй валюты нет в выписках</PanelRow> : null}
      {op.op_currency && op.op_amount && op.op_currency !== op.currency ? (
        <PanelRow label="Сумма операции">
          <span className="num">{formatMoney(op.op_amount, op.op_currency)}</span>
        </PanelRow>
      ) : null}
      {CATEGORY_GROUPS.has(op.group) ? (
        <PanelRow label="Категория">
          <OperationCategory key={op.id} op={op} />
        </PanelRow>
      ) : null}
      {op.party ? (
        <PanelRow label="Сторона">{op.party}</PanelRow>
      ) : op.party_unnamed && !neutral ? (
        <PanelRow label="Сторона">
          не названа ·{" "}
          <Tip title="Назвать сторону" text={UNNAMED_TIP}>
            <LinkButton onClick={() => setNaming(true)}>Назвать сторону…</LinkButton>
          </Tip>
        </PanelRow>
      ) : null}
      {op.card ? <PanelRow label="Карта">{op.card}</PanelRow> : null}
      {op.description ? (
        <PanelRow label="Текст выписки">
          <span className="whitespace-pre-line">
            <HighlightNumbers text={op.description} />
          </span>
        </PanelRow>
      ) : null}
      {op.kind ? <PanelRow label="Тип у банка">{op.kind}</PanelRow> : null}
      {neutral ? null : (
        <div className="pt-3">
          <Tip title="Назвать сторону" text={NAME_TIP}>
            <Button variant="ghost" size="sm" onClick={() => setNaming(true)}>
              <Tag size={13} />
              Назвать сторону…
            </Button>
          </Tip>
        </div>
      )}
      <NamePartyDialog
        op={op}
        open={naming}
        onOpenChange={setNaming}
        onSaved={() => {
          changed();
          onClose();
        }}
      />
    </SidePanel>
  );
}

// The operation a page has selected; closing its panel gives the focus back to its row.
export function useSelectedOperation() {
  const [selected, setSelected] = useState<OpView | null>(null);
  const close = () => {
    if (!selected) return;
    const id = selected.id;
    setSelected(null);
    focusRow(id);
  };
  return { selected, setSelected, close };
}

export function SelectedOperationPanel({ op, onClose }: { op: OpView | null; onClose: () => void }) {
  const { today } = useBooks();
  const { navigate } = useNavigation();
  if (!op) return null;
  return (
    <OperationPanel key={op.id} op={op} today={today} onClose={onClose} onAccount={(id) => navigate({ page: "account", id })} />
  );
}
