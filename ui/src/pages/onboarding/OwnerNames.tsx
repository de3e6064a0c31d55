// The owner's names and phone as the banks write them, so own transfers are recognised. A registry
// brought from an old file may have no owner: the fields still show, but there is no party to
// store the names under, so nothing can be sent.
import { useState } from "react";
import { api, errorText } from "../../core/bridge";
import type { PartyView } from "../../core/types";
import { Button, Field, Input } from "../../kit/controls";
import { InfoTip } from "../../kit/Tip";
import { AliasChip } from "./AliasChip";
import { newPatterns, normalisePhone } from "./owner";

export function OwnerNames({ owner, onSaved }: { owner: PartyView | null; onSaved: () => void }) {
  const [fields, setFields] = useState({ name: "", latin: "", phone: "" });
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const aliases = owner?.aliases ?? [];
  const existing = aliases.map((a) => a.pattern);
  const patterns = newPatterns(fields, existing);
  const set = (key: keyof typeof fields) => (e: { target: { value: string } }) =>
    setFields((f) => ({ ...f, [key]: e.target.value }));

  const submit = async () => {
    if (!owner) return;
    if (fields.phone.trim() && !normalisePhone(fields.phone)) {
      setError("Телефон — российский мобильный, 11 цифр: +7 900 123-45-67");
      return;
    }
    setBusy(true);
    setError(null);
    let stored = false;
    try {
      for (const pattern of patterns) {
        await api.editRegistry({ op: "add_alias", party: owner.id, pattern });
        stored = true;
      }
      setFields({ name: "", latin: "", phone: "" });
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setBusy(false);
      if (stored) onSaved();
    }
  };

  // A replacement adds the new pattern first; a failure after that still reloads.
  const replace = async (party: number, id: number, pattern: string) => {
    let stored = false;
    try {
      if (!existing.includes(pattern)) {
        await api.editRegistry({ op: "add_alias", party, pattern });
        stored = true;
      }
      await api.editRegistry({ op: "delete_alias", id });
      stored = true;
    } catch (failure) {
      throw new Error(errorText(failure));
    } finally {
      if (stored) onSaved();
    }
  };

  const remove = async (id: number) => {
    try {
      await api.editRegistry({ op: "delete_alias", id });
    } catch (failure) {
      throw new Error(errorText(failure));
    }
    onSaved();
  };

  const optional = (text: string) => (
    <>
      {text} <span className="text-ink-3">— по желанию</span>
    </>
  );

  return (
    <div className="flex flex-col gap-3">
      <div className="flex items-center gap-1 text-[13px] text-ink-2">
        <span>
          По нему Ворнелок отличит <span className="font-medium text-ink">ваши переводы между своими счетами</span> от
          переводов другим людям.
        </span>
        <InfoTip
          title="Зачем имя и телефон"
          text="Банк пишет ваше имя и телефон в переводах самому себе — так Ворнелок узнаёт их среди операций."
        />
      </div>
      {owner && aliases.length ? (
        <div className="flex flex-wrap gap-1.5">
          {aliases.map((a) => (
            <AliasChip key={a.id} alias={a} onReplace={(p) => replace(owner.id, a.id, p)} onDelete={() => remove(a.id)} />
          ))}
        </div>
      ) : null}
      <div className="grid gap-3 @2xl/area:grid-cols-3">
        <Field text="Имя, как в выписке">
          <Input placeholder="Иванов Иван Иванович" value={fields.name} onChange={set("name")} />
        </Field>
        <Field text={optional("Латиницей, как на карте")}>
          <Input placeholder="IVAN IVANOV" value={fields.latin} onChange={set("latin")} />
        </Field>
        <Field text={optional("Телефон для СБП")}>
          <Input placeholder="+7 900 123-45-67" inputMode="tel" value={fields.phone} onChange={set("phone")} />
        </Field>
      </div>
      {owner ? (
        <div className="text-[12px] text-ink-3">
          Хранится только на этом компьютере. ИИ-агент вместо имени и телефона видит метку «{owner.label}».
        </div>
      ) : (
        <div className="text-[12px] text-ink-3" data-no-owner="">
          В справочнике нет владельца — имена сохранить некуда.
        </div>
      )}
      {error ? <div className="text-[12px] text-critical">{error}</div> : null}
      <div>
        <Button variant="primary" disabled={busy || !owner || patterns.length === 0} onClick={() => void submit()}>
          {aliases.length ? "Добавить" : "Сохранить"}
        </Button>
      </div>
    </div>
  );
}
