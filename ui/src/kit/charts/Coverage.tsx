// Month-coverage cells: full, partial (striped), none (dashed), closed (grey), with a warning mark.
import { TriangleAlert } from "lucide-react";
import { useLayoutEffect, useRef, type ReactNode } from "react";
import { cn } from "../cn";
import { Tip } from "../Tip";

export interface CoverageCell {
  key: string;
  blank?: boolean;
  fill: number;
  closed?: boolean;
  warning?: boolean;
  tip?: string;
}

function Cell({ cell, min }: { cell: CoverageCell; min: number }) {
  if (cell.blank) return <span data-month={cell.key} style={{ minWidth: min }} className="h-5" />;
  const full = !cell.closed && cell.fill >= 1;
  const none = !cell.closed && cell.fill <= 0;
  const partial = !cell.closed && !full && !none;
  const box = (
    <span
      data-month={cell.key}
      style={{ minWidth: min }}
      className={cn(
        "relative block h-5 rounded-[3px]",
        cell.closed && "bg-ink-3/20",
        full && "bg-accent",
        none && "border border-dashed border-ink-3/60",
        partial && "border border-accent",
      )}
    >
      {partial ? (
        <span className="coverage-partial absolute inset-0 rounded-[2px]" style={{ opacity: 0.45 + 0.4 * cell.fill }} />
      ) : null}
      {cell.warning ? (
        <TriangleAlert size={10} className="absolute -top-1 -right-1 fill-raised text-warning" aria-hidden="true" />
      ) : null}
    </span>
  );
  return cell.tip ? <Tip text={cell.tip}>{box}</Tip> : box;
}

// A sideways scroller of month cells that opens on the newest month, at its right edge: many
// years of months need more than the card's width, and the recent ones are what people look for.
function useNewestInView(count: number) {
  const box = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const element = box.current;
    if (element) element.scrollLeft = element.scrollWidth;
  }, [count]);
  return box;
}

export interface CoverageRow {
  key: string;
  label: ReactNode;
  title: string;
  onPick?: () => void;
  cells: CoverageCell[];
}

// The row names stand in their own column beside the scroller, so they stay in view whichever
// months are shown; both columns share the row heights.
export function CoverageTable({
  months,
  rows,
  labelWidth = 200,
  legend,
}: {
  months: string[];
  rows: CoverageRow[];
  labelWidth?: number;
  legend?: ReactNode;
}) {
  const heights = `2rem repeat(${rows.length}, 1.25rem)`;
  const box = useNewestInView(months.length);
  return (
    <div className="flex min-w-0 flex-col gap-2">
      <div className="flex min-w-0 text-[11px]">
        <div className="grid shrink-0 gap-1 py-1 pr-1" style={{ width: labelWidth, gridTemplateRows: heights }}>
          <span />
          {rows.map((row) => (
            <button
              key={row.key}
              type="button"
              title={row.title}
              className="truncate rounded px-1 text-left text-[12px] hover:bg-hover"
              onClick={row.onPick}
            >
              {row.label}
            </button>
          ))}
        </div>
        <div ref={box} data-coverage-table="" className="min-w-0 flex-1 overflow-x-auto py-1 pr-1">
          <div
            className="grid gap-1"
            style={{ gridTemplateColumns: `repeat(${months.length}, minmax(26px, 1fr))`, gridTemplateRows: heights }}
          >
            {months.map((m, i) => (
              <span key={`${m}-${i}`} data-month-label="" className="self-end text-center leading-4 text-ink-3">
                {m}
              </span>
            ))}
            {rows.map((row) => row.cells.map((cell) => <Cell key={`${row.key}-${cell.key}`} cell={cell} min={26} />))}
          </div>
        </div>
      </div>
      {legend}
    </div>
  );
}

// The month names stand under the ends of the row inside the scroller, so they move with their cells.
export function CoverageStrip({ cells, first, last }: { cells: CoverageCell[]; first: string; last: string }) {
  const box = useNewestInView(cells.length);
  return (
    <div ref={box} data-coverage-strip="" className="min-w-0 overflow-x-auto py-1 pr-1">
      <div className="flex w-max min-w-full flex-col gap-1">
        <div className="grid gap-1" style={{ gridTemplateColumns: `repeat(${cells.length}, minmax(14px, 1fr))` }}>
          {cells.map((cell) => (
            <Cell key={cell.key} cell={cell} min={14} />
          ))}
        </div>
        <div className="flex justify-between gap-4 text-[11px] whitespace-nowrap text-ink-3">
          <span>{first}</span>
          <span>{last}</span>
        </div>
      </div>
    </div>
  );
}

export function CoverageLegend({ items }: { items: { kind: "full" | "partial" | "warning" | "none" | "closed"; text: string }[] }) {
  const sample: Record<string, CoverageCell> = {
    full: { key: "full", fill: 1 },
    partial: { key: "partial", fill: 0.5 },
    warning: { key: "warning", fill: 1, warning: true },
    none: { key: "none", fill: 0 },
    closed: { key: "closed", fill: 0, closed: true },
  };
  return (
    <div className="flex flex-wrap gap-x-4 gap-y-1 text-[11px] text-ink-3">
      {items.map((item) => (
        <span key={item.kind} className="flex items-center gap-1.5">
          <span className="w-3 [&>span]:!h-3">
            <Cell cell={sample[item.kind]} min={12} />
          </span>
          {item.text}
        </span>
      ))}
    </div>
  );
}
