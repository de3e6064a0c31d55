// Patterns in words with the raw text on demand, and the chips of an alias or rule list.
import { Plus, X } from "lucide-react";
import { useRef, useState } from "react";
import { useAction } from "../../core/hooks";
import type { AliasView } from "../../core/types";
import { Input } from "../../kit/controls";
import { patternWords } from "./patterns";

export function PatternText({ pattern, limit }: { pattern: string; limit?: number }) {
  const [raw, setRaw] = useState(false);
  const words = patternWords(pattern, limit);
  if (!words.simplified) return <span className="min-w-0 [overflow-wrap:anywhere]">{words.text}</span>;
  return (
    <span className="min-w-0 [overflow-wrap:anywhere]">
      {raw ? <span className="font-mono text-[11px]">{pattern}</span> : words.text}{" "}
      <button
        type="button"
        aria-expanded={raw}
        className="text-[11px] text-accent-ink outline-none hover:underline focus-visible:underline"
        onClick={(e) => {
          e.stopPropagation();
          setRaw(!raw);
        }}
      >
        {raw ? "словами" : "шаблон"}
      </button>
    </span>
  );
}

export function AliasList({
  aliases,
  onAdd,
  onDelete,
  placeholder = "как пишут в выписке или phone:79…",
  noun = "другое имя в выписках",
}: {
  aliases: AliasView[];
  onAdd: (pattern: string) => Promise<unknown>;
  onDelete: (id: number) => void;
  placeholder?: string;
  noun?: string;
}) {
  const [adding, setAdding] = useState(false);
  const [text, setText] = useState("");
  const { busy, error, setError, act } = useAction();
  // Enter, Escape and the blur that follows them end the input once; a save in flight counts.
  const ended = useRef(false);

  const close = () => {
    ended.current = true;
    setAdding(false);
    setText("");
  };
  const save = async () => {
    if (ended.current) return;
    const pattern = text.trim();
    if (!pattern) {
      close();
      setError(null);
      return;
    }
    ended.current = true;
    if (await act(() => onAdd(pattern))) close();
    else ended.current = false;
  };

  return (
    <div className="flex flex-col gap-1">
      <div className="flex flex-wrap items-center gap-1.5">
        {aliases.map((a) => (
          <span
            key={a.id}
            title={a.pattern}
            className="selectable inline-flex max-w-full items-center gap-1 rounded-md bg-sunken px-2 py-0.5 text-[12px]"
          >
            <PatternText pattern={a.pattern} />
            <button
              type="button"
              aria-label={`Удалить ${noun}`}
              title={`Удалить ${noun}`}
              className="rounded text-ink-3 hover:text-critical"
              onClick={(e) => {
                e.stopPropagation();
                onDelete(a.id);
              }}
            >
              <X size={12} />
            </button>
          </span>
        ))}
        {adding ? (
          <Input
            autoFocus
            className="h-7 w-[220px] text-[12px]"
            placeholder={placeholder}
            value={text}
            disabled={busy}
            onClick={(e) => e.stopPropagation()}
            onChange={(e) => setText(e.target.value)}
            onBlur={() => void save()}
            onKeyDown={(e) => {
              if (e.key === "Enter") {
                e.preventDefault();
                void save();
              } else if (e.key === "Escape") {
                e.stopPropagation();
                close();
              }
            }}
          />
        ) : (
          <button
            type="button"
            className="inline-flex h-6 items-center gap-1 rounded-md px-1.5 text-[12px] text-ink-2 hover:bg-hover hover:text-ink"
            onClick={(e) => {
              e.stopPropagation();
              ended.current = false;
              setAdding(true);
            }}
          >
            <Plus size={12} /> {noun}
          </button>
        )}
      </div>
      {error ? <div className="text-[12px] text-critical">{error}</div> : null}
    </div>
  );
}
