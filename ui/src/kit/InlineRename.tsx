// A value with a pencil; editing saves on Enter or leaving, keeps the editor open on failure.
import { Pencil } from "lucide-react";
import { useState } from "react";
import { errorText } from "../core/bridge";
import { Input } from "./controls";

export function InlineRename({
  value,
  onSave,
  label = "Изменить",
}: {
  value: string;
  onSave: (text: string) => Promise<unknown>;
  label?: string;
}) {
  const [editing, setEditing] = useState(false);
  const [text, setText] = useState(value);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const finish = async () => {
    const trimmed = text.trim();
    if (!trimmed || trimmed === value) {
      setEditing(false);
      setError(null);
      return;
    }
    setSaving(true);
    try {
      await onSave(trimmed);
      setEditing(false);
      setError(null);
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setSaving(false);
    }
  };

  if (!editing) {
    return (
      <span className="group inline-flex max-w-full items-center gap-1">
        <span title={value} className="line-clamp-3 min-w-0 [overflow-wrap:anywhere]">
          {value}
        </span>
        <button
          type="button"
          aria-label={label}
          title={label}
          className="rounded p-0.5 text-ink-3 opacity-0 group-hover:opacity-100 hover:text-ink focus-visible:opacity-100"
          onClick={() => {
            setText(value);
            setEditing(true);
          }}
        >
          <Pencil size={12} />
        </button>
      </span>
    );
  }
  return (
    <span className="inline-flex flex-col gap-1">
      <Input
        autoFocus
        value={text}
        disabled={saving}
        className="h-7"
        onChange={(e) => setText(e.target.value)}
        onBlur={() => void finish()}
        onKeyDown={(e) => {
          if (e.key === "Enter") void finish();
          if (e.key === "Escape") {
            e.stopPropagation();
            setEditing(false);
            setError(null);
          }
        }}
      />
      {error ? <span className="text-[12px] text-critical">{error}</span> : null}
    </span>
  );
}
