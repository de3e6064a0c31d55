// "Предложения агента": category rules and choices the outside agent proposed, applied or
// rejected here.
import { Check, X } from "lucide-react";
import { useState } from "react";
import { dottedDate } from "../../core/format";
import { useAction } from "../../core/hooks";
import type { ProposalView } from "../../core/types";
import { CategoryEffectView } from "../../edits/EffectViews";
import { ruleDetail } from "../../edits/kinds";
import { Badge, Button } from "../../kit/controls";
import { Card, EmptyState } from "../../kit/layout";
import { InfoTip } from "../../kit/Tip";
import { PatternText } from "./AliasList";
import type { DirectoryState } from "./useDirectory";

function ProposalCard({ proposal, edit }: { proposal: ProposalView; edit: DirectoryState["edit"] }) {
  const { busy, error, act } = useAction();
  // A success keeps the buttons off until the reload removes the card.
  const [done, setDone] = useState(false);
  const off = busy || done;
  const send = async (op: "apply_proposal" | "reject_proposal") => {
    const detail = op === "apply_proposal" ? ruleDetail(proposal.affected) : undefined;
    if (await act(() => edit({ op, id: proposal.id }, detail))) setDone(true);
  };
  return (
    <Card className="flex flex-col gap-2 p-3" data-proposal={proposal.id}>
      <div className="flex flex-wrap items-start justify-between gap-3">
        <div className="flex min-w-0 flex-col gap-1 text-[13px]">
          <div className="flex flex-wrap items-center gap-1.5">
            {proposal.pattern ? (
              <>
                Правило
                <span className="rounded-md bg-sunken px-2 py-0.5 text-[12px]">
                  <PatternText pattern={proposal.pattern} />
                </span>
              </>
            ) : (
              "Категория операции"
            )}
            <span className="text-ink-3">→</span>
            <Badge>{proposal.category}</Badge>
          </div>
          {proposal.note ? <div className="text-ink-2">Агент: {proposal.note}</div> : null}
          <div className="text-[12px] text-ink-3">
            {proposal.missing ? "операции больше нет в базе — выписку перечитали · " : ""}предложено {dottedDate(proposal.created)}
          </div>
        </div>
        <div className="flex shrink-0 items-center gap-2">
          {error ? <span className="text-[12px] text-critical">{error}</span> : null}
          <Button variant="ghost" size="sm" disabled={off} onClick={() => void send("reject_proposal")}>
            <X size={13} /> Отклонить
          </Button>
          <Button
            variant="primary"
            size="sm"
            disabled={off || proposal.missing || proposal.refused != null}
            onClick={() => void send("apply_proposal")}
          >
            <Check size={13} /> Применить
          </Button>
        </div>
      </div>
      {proposal.refused ? (
        <div className="text-[12px] text-critical" data-refused="">
          {proposal.refused}
        </div>
      ) : proposal.missing ? null : (
        <CategoryEffectView effect={proposal} category={proposal.category} rule={proposal.pattern != null} />
      )}
    </Card>
  );
}

export function ProposalsTab({ proposals, state }: { proposals: ProposalView[]; state: DirectoryState }) {
  if (proposals.length === 0) {
    return (
      <EmptyState
        title="Предложений нет"
        text="Попросите ИИ-агента разобрать операции без категории: применить его правила или отклонить — решаете здесь."
      />
    );
  }
  return (
    <div className="flex flex-col gap-3">
      <div className="flex items-center gap-1 text-[12px] text-ink-3">
        Учёт не меняется, пока вы не нажмёте «Применить»
        <InfoTip
          title="Что делает «Применить»"
          text="Агент только предлагает. Правило попадает в категории справочника (его можно удалить там же), категория операции — ручным выбором у неё."
        />
      </div>
      {proposals.map((p) => (
        <ProposalCard key={p.id} proposal={p} edit={state.edit} />
      ))}
    </div>
  );
}
