// Small status marks: a coloured dot with its label, and a round icon chip.
import type { ReactNode } from "react";
import { cn } from "./cn";
import { Tip } from "./Tip";

export type DotTone = "good" | "warning" | "critical" | "accent" | "neutral";

const DOT: Record<DotTone, string> = {
  good: "var(--good)",
  warning: "var(--warning-mark)",
  critical: "var(--critical)",
  accent: "var(--accent)",
  neutral: "var(--ink-3)",
};

export function StatusDot({ tone, hollow, label, tip = true }: { tone: DotTone; hollow?: boolean; label: string; tip?: boolean }) {
  const colour = DOT[tone];
  const dot = (
    <span
      role="img"
      aria-label={label}
      className="inline-block h-2 w-2 shrink-0 rounded-full"
      style={hollow ? { boxShadow: `inset 0 0 0 1.5px ${colour}` } : { background: colour }}
    />
  );
  return tip ? <Tip text={label}>{dot}</Tip> : dot;
}

export type ChipTone = "neutral" | "muted" | "good" | "critical" | "warning";

const CHIP: Record<ChipTone, string> = {
  neutral: "bg-sunken text-ink-2",
  muted: "bg-sunken text-ink-3 opacity-70",
  good: "bg-good/16 text-good",
  critical: "bg-critical/14 text-critical",
  warning: "bg-warning-mark/20 text-warning",
};

export function IconChip({ tone, label, children }: { tone: ChipTone; label: string; children: ReactNode }) {
  return (
    <span title={label} className={cn("inline-flex h-7 w-7 shrink-0 items-center justify-center rounded-full", CHIP[tone])}>
      {children}
    </span>
  );
}
