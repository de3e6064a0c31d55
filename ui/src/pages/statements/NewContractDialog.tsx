// A statement whose contract is unknown: continue an existing account or start a new one.
import { useState } from "react";
import { api, errorText } from "../../core/bridge";
import { dottedDate } from "../../core/format";
import type { AccountView, ImportReply } from "../../core/types";
import { Button, Field, Input, Select } from "../../kit/controls";
import { DialogFooter, DialogShell } from "../../kit/DialogShell";
import { Segmented } from "../../kit/Segmented";
import { Tip } from "../../kit/Tip";

export function contractCandidates(accounts: AccountView[], bank: string, currency: string): AccountView[] {
  return accounts
    .filter((a) => a.bank === bank)
    .sort((a, b) => Number(b.currency === currency) - Number(a.currency === currency) || b.data_to.localeCompare(a.data_to));
}

export function NewContractDialog({
  reply,
  accounts,
  onClose,
  onDone,
}: {
  reply: ImportReply;
  accounts: AccountView[];
  onClose: () => void;
  onDone: (answer: ImportReply) => void;
}) {
  const unknown = reply.unknown!;
  const candidates = contractCandidates(accounts, unknown.bank, unknown.currency);
  const [mode, setMode] = useState<"continue" | "new">(candidates.length ? "continue" : "new");
  const [folder, setFolder] = useState(candidates[0]?.id ?? "");
  const [name, setName] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const ready = mode === "continue" ? !!folder : !!name.trim();

  const submit = async () => {
    setBusy(true);
    setError(null);
    try {
      const answer = await api.adoptPdf(reply.inbox!, mode === "continue" ? folder : null, name.trim());
      if (answer.ok) onDone(answer);
      else setError(answer.message);
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setBusy(false);
    }
  };

  return (
    <DialogShell
      open
      onOpenChange={(open) => !open && onClose()}
      title="Новый договор"
      description={`${unknown.bank_name}, ${unknown.kind} …${unknown.tail}, ${unknown.currency}, ${dottedDate(unknown.period_from)}–${dottedDate(unknown.period_to)}. Такого договора нет в справочнике.`}
    >
      <div className="flex flex-col gap-3">
        {candidates.length ? (
          <Segmented
            label="Продолжение или новый счёт"
            value={mode}
            onChange={setMode}
            items={[
              {
                value: "continue",
                label: "Продолжение счёта",
                hint: "Банк завёл новый договор вместо прежнего (например, накопительный вместо закрытого): история счёта продолжится.",
              },
              { value: "new", label: "Новый счёт", hint: "Отдельный счёт со своим названием." },
            ]}
          />
        ) : null}
        {mode === "continue" ? (
          <>
            <Field text="Счёт">
              <Select value={folder} onChange={(e) => setFolder(e.target.value)}>
                {candidates.map((a) => (
                  <option key={a.id} value={a.id}>
                    {a.name} · {a.currency}
                    {a.archived ? " · в архиве" : ""}
                  </option>
                ))}
              </Select>
            </Field>
            <div className="text-[12px] text-ink-3">Договор станет ещё одним номером этого счёта; счёт из архива вернётся.</div>
          </>
        ) : (
          <Field text="Название счёта">
            <Input placeholder="например, Накопительный" value={name} onChange={(e) => setName(e.target.value)} />
          </Field>
        )}
        <DialogFooter error={error}>
          <Tip
            title="Не заводить счёт"
            text="Счёт не появится в Ворнелоке, файл выписки останется во входящих. Завести счёт можно позже."
          >
            <Button variant="ghost" onClick={onClose}>
              Не заводить счёт
            </Button>
          </Tip>
          <Button variant="primary" disabled={busy || !ready} onClick={() => void submit()}>
            Завести и загрузить
          </Button>
        </DialogFooter>
      </div>
    </DialogShell>
  );
}
