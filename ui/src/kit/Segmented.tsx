// A radio group of small buttons with roving focus; Tabs, a tab list with an accent underline.
import { useRef, type ReactNode } from "react";
import { cn } from "./cn";
import { Tip } from "./Tip";

export interface SegmentItem<V extends string> {
  value: V;
  label: string;
  hint?: string;
}

export function nextIndex(key: string, index: number, count: number): number | null {
  switch (key) {
    case "ArrowRight":
    case "ArrowDown":
      return (index + 1) % count;
    case "ArrowLeft":
    case "ArrowUp":
      return (index - 1 + count) % count;
    case "Home":
      return 0;
    case "End":
      return count - 1;
    default:
      return null;
  }
}

export function Segmented<V extends string>({
  value,
  onChange,
  items,
  label,
}: {
  value: V;
  onChange: (value: V) => void;
  items: SegmentItem<V>[];
  label: string;
}) {
  const refs = useRef<(HTMLButtonElement | null)[]>([]);
  const selected = Math.max(
    0,
    items.findIndex((i) => i.value === value),
  );
  return (
    <div role="radiogroup" aria-label={label} className="inline-flex flex-wrap gap-0.5 rounded-lg bg-sunken p-0.5">
      {items.map((item, i) => {
        const checked = item.value === value;
        const button = (
          <button
            key={item.value}
            ref={(el) => {
              refs.current[i] = el;
            }}
            type="button"
            role="radio"
            aria-checked={checked}
            tabIndex={i === selected ? 0 : -1}
            className={cn(
              "h-6 rounded-md px-2.5 text-[12px] font-medium whitespace-nowrap text-ink-2 outline-none hover:text-ink focus-visible:ring-2 focus-visible:ring-accent-soft",
              checked && "bg-raised text-ink shadow-[0_0_0_0.5px_var(--line),0_1px_2px_rgb(0_0_0/0.06)]",
            )}
            onClick={() => onChange(item.value)}
            onKeyDown={(e) => {
              const next = nextIndex(e.key, i, items.length);
              if (next == null) return;
              e.preventDefault();
              onChange(items[next].value);
              refs.current[next]?.focus();
            }}
          >
            {item.label}
          </button>
        );
        return item.hint ? (
          <Tip key={item.value} text={item.hint} title={item.label}>
            {button}
          </Tip>
        ) : (
          button
        );
      })}
    </div>
  );
}

export function Tabs<V extends string>({
  value,
  onChange,
  items,
}: {
  value: V;
  onChange: (value: V) => void;
  items: { value: V; label: ReactNode }[];
}) {
  return (
    <div role="tablist" className="flex gap-4 border-b border-line">
      {items.map((item) => {
        const active = item.value === value;
        return (
          <button
            key={item.value}
            type="button"
            role="tab"
            aria-selected={active}
            className={cn(
              "-mb-px border-b-2 border-transparent pb-2 text-[13px] font-medium text-ink-2 outline-none hover:text-ink",
              active && "border-accent text-ink",
            )}
            onClick={() => onChange(item.value)}
          >
            {item.label}
          </button>
        );
      })}
    </div>
  );
}
