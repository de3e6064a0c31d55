// One of the owner's names or phones: edit in place or delete.
import { X } from "lucide-react";
import { useState } from "react";
import type { AliasView } from "../../core/types";
import { cn } from "../../kit/cn";
import { isPhone, normaliseName, normalisePhone, shownPattern } from "./owner";

export function AliasChip({
  alias,
  onReplace,
  onDelete,
}: {
  alias: AliasView;
  onReplace: (pattern: string) => Promise<void>;
  onDelete: () => Promise<void>;
}) {
  const phone = isPhone(alias.pattern);
  const shown = shownPattern(alias.pattern);
  const [editing, setEditing] = useState(false);
  const [text, setText] = useState(shown);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const act = async (action: () => Promise<void>) => {
    if (busy) return;
    setBusy(true);
    try {
      await action();
      setError(null);
      setEditing(false);
    } catch (failure) {
      setError(failure instanceof Error ? failure.message : String(failure));
    } finally {
      setBusy(false);
    }
  };

  const finish = () => {
    const pattern = phone ? normalisePhone(text) : normaliseName(text);
    if (!pattern) {
      setError(phone ? "Телефон — российский мобильный, 11 цифр" : "Не короче 3 символов");
      return;
    }
    if (pattern === alias.pattern) {
      setEditing(false);
      setError(null);
      return;
    }
    void act(() => onReplace(pattern));
  };

  return (
    <span className={cn("inline-flex flex-col gap-0.5", busy && "opacity-60")}>
      {editing ? (
        <input
          autoFocus
          aria-label={phone ? "Телефон" : "Имя, как в выписке"}
          inputMode={phone ? "tel" : undefined}
          className="h-6 rounded-md border border-accent bg-raised px-2 text-[12px] outline-none"
          value={text}
          onFocus={(e) => e.target.select()}
          onChange={(e) => setText(e.target.value)}
          onBlur={finish}
          onKeyDown={(e) => {
            if (e.key === "Enter") finish();
            if (e.key === "Escape") {
              e.stopPropagation();
              setEditing(false);
              setError(null);
            }
          }}
        />
      ) : (
        <span className="inline-flex h-6 max-w-full items-center gap-1 rounded-full bg-accent-soft pr-1 pl-2.5 text-[12px] text-accent-ink">
          <button
            type="button"
            title={phone ? `телефон ${shown}` : shown}
            className="min-w-0 truncate outline-none"
            onClick={() => {
              setText(shown);
              setEditing(true);
            }}
          >
            {phone ? `телефон ${shown}` : shown}
          </button>
          <button
            type="button"
            aria-label={`Удалить ${phone ? "телефон" : "имя"}`}
            title="Удалить"
            className="rounded-full p-0.5 hover:bg-accent-soft"
            onClick={() => void act(onDelete)}
          >
            <X size={11} />
          </button>
        </span>
      )}
      {error ? <span className="text-[11px] text-critical">{error}</span> : null}
    </span>
  );
}
