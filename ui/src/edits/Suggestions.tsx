// Pattern candidates for a rule, asked when a dialog opens; the first one fills the field.
import { useEffect, useState } from "react";
import type { MarkSuggestion } from "../core/types";
import { cn } from "../kit/cn";
import { Button } from "../kit/controls";

export function useSuggestions(
  open: boolean,
  load: () => Promise<MarkSuggestion[]>,
  key: string,
): [MarkSuggestion[], string, (pattern: string) => void] {
  const [suggestions, setSuggestions] = useState<MarkSuggestion[]>([]);
  const [pattern, setPattern] = useState("");
  useEffect(() => {
    if (!open) return;
    setPattern("");
    setSuggestions([]);
    let live = true;
    load().then(
      (list) => {
        if (!live) return;
        setSuggestions(list);
        setPattern(list[0]?.pattern ?? "");
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, [open, key]);
  return [suggestions, pattern, setPattern];
}

export function SuggestionButtons({
  suggestions,
  pattern,
  onPick,
  withPattern,
}: {
  suggestions: MarkSuggestion[];
  pattern: string;
  onPick: (pattern: string) => void;
  withPattern?: boolean;
}) {
  if (suggestions.length === 0) return null;
  return (
    <div className="flex flex-wrap gap-1">
      {suggestions.map((s) => (
        <Button
          key={s.pattern}
          size="sm"
          className={cn(!withPattern && s.pattern === pattern && "border-accent bg-accent-soft")}
          onClick={() => onPick(s.pattern)}
        >
          {withPattern ? (
            <>
              <span className="text-ink-3">{s.kind}:</span>
              <span className="font-mono">{s.pattern}</span>
            </>
          ) : (
            s.kind
          )}
        </Button>
      ))}
    </div>
  );
}
