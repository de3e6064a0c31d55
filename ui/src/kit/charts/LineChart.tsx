// A line with its area over nice ticks; dashed stretches, flagged bands and a hover marker.
import { useState, type ReactNode } from "react";
import { useElementWidth } from "../../core/hooks";
import { EmptyNote } from "../layout";
import { areaPath, linePath, niceTicks, type XY } from "./ticks";

export interface LinePoint {
  key: string;
  value: number | null;
  dashed?: boolean;
  flag?: boolean;
}

const M = { left: 60, right: 14, top: 12, bottom: 24 };

export function LineChart({
  points,
  height = 220,
  xLabel,
  yLabel = String,
  tip,
  empty = "Нет данных",
}: {
  points: LinePoint[];
  height?: number;
  xLabel?: (point: LinePoint, index: number) => string;
  yLabel?: (value: number) => string;
  tip?: (point: LinePoint) => ReactNode;
  empty?: string;
}) {
  const [ref, width] = useElementWidth();
  const [hover, setHover] = useState<number | null>(null);
  const plotW = width - M.left - M.right;
  const plotH = height - M.top - M.bottom;
  const finite = points.map((p) => p.value).filter((v): v is number => v != null && Number.isFinite(v));
  const nothing = finite.length === 0 || plotW <= 0;
  const ticks = nothing ? [] : niceTicks(finite, { whole: true, label: yLabel });
  const lo = ticks[0] ?? 0;
  const hi = ticks[ticks.length - 1] ?? 1;
  const n = points.length;
  const step = n > 1 ? plotW / (n - 1) : plotW;
  const x = (i: number) => M.left + (n > 1 ? (i / (n - 1)) * plotW : plotW / 2);
  const y = (v: number) => M.top + plotH - ((v - lo) / (hi - lo || 1)) * plotH;

  const solid: XY[] = points.map((p, i) => ({ x: x(i), y: !p.dashed && p.value != null ? y(p.value) : null }));
  const dashed: XY[] = points.map((p, i) => {
    const near = p.dashed || points[i - 1]?.dashed || points[i + 1]?.dashed;
    return { x: x(i), y: near && p.value != null ? y(p.value) : null };
  });

  const bands: { from: number; to: number }[] = [];
  points.forEach((p, i) => {
    if (!p.flag) return;
    const last = bands[bands.length - 1];
    if (last && last.to === i - 1) last.to = i;
    else bands.push({ from: i, to: i });
  });

  const labels: { i: number; text: string }[] = [];
  if (xLabel) {
    let lastX = -Infinity;
    points.forEach((p, i) => {
      const text = xLabel(p, i);
      if (text && x(i) - lastX >= 44) {
        labels.push({ i, text });
        lastX = x(i);
      }
    });
  }

  return (
    <div ref={ref} className="relative w-full">
      {nothing ? (
        <div style={{ height }} className="flex items-center justify-center">
          <EmptyNote>{empty}</EmptyNote>
        </div>
      ) : (
        <svg
          width={width}
          height={height}
          className="block overflow-visible"
          onMouseMove={(e) => {
            const left = e.currentTarget.getBoundingClientRect().left;
            const i = n > 1 ? Math.round(((e.clientX - left - M.left) / plotW) * (n - 1)) : 0;
            setHover(Math.min(n - 1, Math.max(0, i)));
          }}
          onMouseLeave={() => setHover(null)}
        >
          {bands.map((b) => (
            <rect
              key={b.from}
              x={Math.max(M.left, x(b.from) - step / 2)}
              y={M.top}
              width={Math.min(M.left + plotW, x(b.to) + step / 2) - Math.max(M.left, x(b.from) - step / 2)}
              height={plotH}
              fill="var(--warning)"
              opacity={0.08}
            />
          ))}
          {ticks.map((t) => (
            <g key={t}>
              <line x1={M.left} x2={M.left + plotW} y1={y(t)} y2={y(t)} stroke="var(--line)" />
              <text x={M.left - 8} y={y(t)} dy="0.32em" textAnchor="end" fontSize={11} fill="var(--ink-3)" className="num">
                {yLabel(t)}
              </text>
            </g>
          ))}
          <path d={areaPath(solid, M.top + plotH)} fill="var(--accent)" opacity={0.1} />
          <path d={linePath(solid)} fill="none" stroke="var(--accent)" strokeWidth={2} className="sensitive" />
          <path d={linePath(dashed)} fill="none" stroke="var(--accent)" strokeWidth={2} strokeDasharray="4 4" className="sensitive" />
          {labels.map((l) => (
            <text key={l.i} x={x(l.i)} y={M.top + plotH + 16} textAnchor="middle" fontSize={11} fill="var(--ink-3)">
              {l.text}
            </text>
          ))}
          {hover != null && points[hover].value != null ? (
            <g>
              <line x1={x(hover)} x2={x(hover)} y1={M.top} y2={M.top + plotH} stroke="var(--ink-3)" strokeDasharray="3 3" />
              <circle cx={x(hover)} cy={y(points[hover].value!)} r={4.5} fill="var(--accent)" stroke="var(--surface-raised)" strokeWidth={2} />
            </g>
          ) : null}
        </svg>
      )}
      {hover != null && tip && !nothing ? (
        <div
          className="pointer-events-none absolute bottom-full z-10 mb-1 w-[160px] rounded-md border border-line bg-raised p-2 text-[12px] shadow-lg"
          style={{ left: Math.min(Math.max(0, x(hover) - 80), Math.max(0, width - 160)) }}
        >
          {tip(points[hover])}
        </div>
      ) : null}
    </div>
  );
}
