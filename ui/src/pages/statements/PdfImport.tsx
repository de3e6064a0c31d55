// PDF statements dropped or chosen, imported one after another in the order given.
import { useState, type ReactNode } from "react";
import { api } from "../../core/bridge";
import type { AccountView, ImportReply } from "../../core/types";
import { Badge, Button } from "../../kit/controls";
import { DropZone } from "../../kit/DropZone";
import { Tip } from "../../kit/Tip";
import { NewContractDialog } from "./NewContractDialog";
import { errorReply, replyBadge, replyText, waitsForContract } from "./replies";

// The core refuses large files anyway; a file this big is never read into memory.
export const MAX_PDF_BYTES = 50 * 1024 * 1024;

interface Row {
  label: string;
  reply: ImportReply;
}

async function importOne(file: File): Promise<ImportReply> {
  if (file.size > MAX_PDF_BYTES) return errorReply(file.name, "файл слишком большой");
  try {
    return await api.importPdf(file);
  } catch (failure) {
    return errorReply(file.name, failure);
  }
}

export function ReplyLine({ label, reply, action }: { label: string; reply: ImportReply; action?: ReactNode }) {
  const badge = replyBadge(reply);
  return (
    <div className="flex items-center gap-3 border-b border-line-soft py-1.5 text-[13px] last:border-b-0" data-reply={label}>
      <span className="w-[200px] shrink-0 truncate" title={label}>
        {label}
      </span>
      <span className="min-w-0 flex-1 text-ink-2">{replyText(reply)}</span>
      {action}
      <Badge tone={badge.tone}>{badge.text}</Badge>
    </div>
  );
}

export function PdfImport({
  accounts,
  onImported,
  next,
}: {
  accounts: AccountView[];
  onImported: () => void;
  next?: ReactNode;
}) {
  const [rows, setRows] = useState<Row[]>([]);
  const [busy, setBusy] = useState(false);
  const [open, setOpen] = useState<number | null>(null);

  const run = async (files: File[]) => {
    setBusy(true);
    const done: Row[] = [];
    setRows([]);
    for (const file of files) {
      done.push({ label: file.name, reply: await importOne(file) });
      setRows([...done]);
    }
    setBusy(false);
    if (done.some((r) => r.reply.ok)) onImported();
    const waiting = done.findIndex((r) => waitsForContract(r.reply));
    if (waiting >= 0) setOpen(waiting);
  };

  return (
    <div className="flex flex-col gap-3">
      <DropZone
        accept="application/pdf,.pdf"
        busy={busy}
        title={busy ? "Загружаю…" : "Перетащите сюда PDF-выписки"}
        action="Выбрать PDF"
        hint="Сверка с итогами банка до копейки; не сошлась — во входящих"
        onFiles={(files) => void run(files)}
      />
      {rows.length ? (
        <div className="flex flex-col rounded-lg border border-line bg-raised px-3">
          {rows.map((row, i) => (
            <ReplyLine
              key={i}
              label={row.label}
              reply={row.reply}
              action={
                waitsForContract(row.reply) ? (
                  <Tip
                    title="Завести счёт"
                    text="Договора нет в справочнике: выписка ждёт во входящих. Скажите, новый это счёт или продолжение существующего."
                  >
                    <Button size="sm" onClick={() => setOpen(i)}>
                      Завести счёт
                    </Button>
                  </Tip>
                ) : null
              }
            />
          ))}
        </div>
      ) : null}
      {next && rows.some((r) => r.reply.ok) ? next : null}
      {open != null && rows[open] ? (
        <NewContractDialog
          reply={rows[open].reply}
          accounts={accounts}
          onClose={() => setOpen(null)}
          onDone={(answer) => {
            setRows((list) => list.map((r, i) => (i === open ? { ...r, reply: answer } : r)));
            setOpen(null);
            onImported();
          }}
        />
      ) : null}
    </div>
  );
}
