// Grouped vertical bars over nice ticks; a band is hoverable and, with onPick, a button.
import { useState, type ReactNode } from "react";
import { useElementWidth } from "../../core/hooks";
import { EmptyNote } from "../layout";
import { barPath, niceTicks } from "./ticks";

export interface BarSeries {
  key: string;
  label: string;
  color: string;
}

export interface BarGroup {
  key: string;
  label: string;
  values: number[];
  faded?: boolean;
}

const M = { left: 60, right: 8, top: 10, bottom: 24 };

export function barWidth(band: number, series: number): number {
  return Math.min(24, Math.max(2, (band * 0.72 - 2 * (series - 1)) / series));
}

export function BarChart({
  series,
  groups,
  height = 220,
  yLabel = String,
  tip,
  onPick,
  empty = "Нет данных",
}: {
  series: BarSeries[];
  groups: BarGroup[];
  height?: number;
  yLabel?: (value: number) => string;
  tip?: (group: BarGroup) => ReactNode;
  onPick?: (group: BarGroup) => void;
  empty?: string;
}) {
  const [ref, width] = useElementWidth();
  const [hover, setHover] = useState<number | null>(null);
  const plotW = width - M.left - M.right;
  const values = groups.flatMap((g) => g.values).filter(Number.isFinite);
  const nothing = groups.length === 0 || plotW <= 0 || values.every((v) => v === 0);

  const ticks = nothing ? [] : niceTicks([0, ...values], { whole: true, label: yLabel });
  const lo = ticks[0] ?? 0;
  const hi = ticks[ticks.length - 1] ?? 1;
  const plotH = height - M.top - M.bottom;
  const y = (v: number) => M.top + plotH - ((v - lo) / (hi - lo || 1)) * plotH;
  const band = groups.length ? plotW / groups.length : 0;
  const bw = barWidth(band, series.length);
  const every = Math.max(1, Math.ceil(36 / (band || 1)));

  return (
    <div ref={ref} className="relative w-full">
      {series.length > 1 && !nothing ? (
        <div className="mb-1 flex gap-4 pl-[60px] text-[12px] text-ink-2">
          {series.map((s) => (
            <span key={s.key} className="flex items-center gap-1.5">
              <span className="h-2.5 w-2.5 rounded-sm" style={{ background: s.color }} />
              {s.label}
            </span>
          ))}
        </div>
      ) : null}
      {nothing ? (
        <div style={{ height }} className="flex items-center justify-center">
          <EmptyNote>{empty}</EmptyNote>
        </div>
      ) : (
        <svg width={width} height={height} className="block overflow-visible">
          {ticks.map((t) => (
            <g key={t}>
              <line x1={M.left} x2={M.left + plotW} y1={y(t)} y2={y(t)} stroke={t === 0 ? "var(--ink-3)" : "var(--line)"} />
              <text x={M.left - 8} y={y(t)} dy="0.32em" textAnchor="end" fontSize={11} fill="var(--ink-3)" className="num">
                {yLabel(t)}
              </text>
            </g>
          ))}
          {groups.map((g, gi) => {
            const x0 = M.left + gi * band;
            const total = series.length * bw + 2 * (series.length - 1);
            const start = x0 + (band - total) / 2;
            return (
              <g
                key={g.key}
                opacity={g.faded ? 0.45 : 1}
                role={onPick ? "button" : undefined}
                tabIndex={onPick ? 0 : undefined}
                aria-label={onPick ? g.label : undefined}
                className="outline-none"
                onMouseEnter={() => setHover(gi)}
                onMouseLeave={() => setHover(null)}
                onFocus={() => setHover(gi)}
                onBlur={() => setHover(null)}
                onClick={() => onPick?.(g)}
                onKeyDown={(e) => {
                  if (onPick && (e.key === "Enter" || e.key === " ")) {
                    e.preventDefault();
                    onPick(g);
                  }
                }}
              >
                <rect x={x0} y={M.top} width={band} height={plotH} rx={4} fill={hover === gi ? "var(--hover)" : "transparent"} />
                {g.values.map((v, si) =>
                  Number.isFinite(v) && v !== 0 ? (
                    <path key={si} d={barPath(start + si * (bw + 2), bw, y(0), y(v))} fill={series[si]?.color} />
                  ) : null,
                )}
                {gi % every === 0 ? (
                  <text x={x0 + band / 2} y={M.top + plotH + 16} textAnchor="middle" fontSize={11} fill="var(--ink-3)">
                    {g.label}
                  </text>
                ) : null}
              </g>
            );
          })}
        </svg>
      )}
      {hover != null && tip && !nothing ? (
        <div
          className="pointer-events-none absolute bottom-full z-10 mb-1 w-[190px] rounded-md border border-line bg-raised p-2 text-[12px] shadow-lg"
          style={{ left: Math.min(Math.max(0, M.left + (hover + 0.5) * band - 95), Math.max(0, width - 190)) }}
        >
          {tip(groups[hover])}
        </div>
      ) : null}
    </div>
  );
}
