// A table of intensity cells: each row's cells tinted by their share of the row's largest value.
import type { ReactNode } from "react";
import { cn } from "../cn";
import { EmptyNote } from "../layout";
import { Tip } from "../Tip";

export interface HeatColumn {
  key: string;
  label: string;
  faded?: boolean;
}

export interface HeatCell {
  value: number;
  display: string;
  tip?: string;
  onPick?: () => void;
}

export interface HeatRow {
  key: string;
  label: string;
  selected?: boolean;
  onPick?: () => void;
  cells: HeatCell[];
  tail?: ReactNode[];
}

export function heatOpacity(value: number, rowMax: number): number | null {
  return value > 0 && rowMax > 0 ? 0.06 + 0.42 * (value / rowMax) : null;
}

export function HeatTable({
  columns,
  tail = [],
  rows,
  labelWidth = 170,
  empty = "Нет данных",
}: {
  columns: HeatColumn[];
  tail?: string[];
  rows: HeatRow[];
  labelWidth?: number;
  empty?: string;
}) {
  if (rows.length === 0) return <EmptyNote>{empty}</EmptyNote>;
  const template = `${labelWidth}px repeat(${columns.length}, minmax(52px, 1fr))${tail.length ? ` repeat(${tail.length}, minmax(76px, auto))` : ""}`;
  return (
    <div className="overflow-x-auto">
      <div className="grid gap-px text-[12px]" style={{ gridTemplateColumns: template }}>
        <span />
        {columns.map((c) => (
          <span key={c.key} className={cn("px-1 text-right text-ink-3", c.faded && "opacity-60")}>
            {c.label}
          </span>
        ))}
        {tail.map((t) => (
          <span key={t} className="px-1 text-right text-ink-3">
            {t}
          </span>
        ))}
        {rows.map((row) => {
          const max = Math.max(0, ...row.cells.map((c) => c.value));
          return [
            <button
              key={row.key}
              type="button"
              title={row.label}
              className={cn("truncate rounded px-1.5 py-1 text-left hover:bg-hover", row.selected && "bg-selected")}
              onClick={row.onPick}
            >
              {row.label}
            </button>,
            ...row.cells.map((cell, i) => {
              const opacity = heatOpacity(cell.value, max);
              const button = (
                <button
                  key={`${row.key}-${i}`}
                  type="button"
                  disabled={!cell.onPick}
                  className={cn("num relative rounded px-1 py-1 text-right", cell.value === 0 && "text-ink-3")}
                  onClick={cell.onPick}
                >
                  {opacity != null ? (
                    <span className="absolute inset-0 rounded bg-accent" style={{ opacity }} aria-hidden="true" />
                  ) : null}
                  <span className="relative">{cell.display}</span>
                </button>
              );
              return cell.tip ? (
                <Tip key={`${row.key}-${i}`} text={cell.tip}>
                  {button}
                </Tip>
              ) : (
                button
              );
            }),
            ...(row.tail ?? []).map((t, i) => (
              <span key={`${row.key}-t${i}`} className="num px-1 py-1 text-right">
                {t}
              </span>
            )),
          ];
        })}
      </div>
    </div>
  );
}
