// Axis ticks at round steps and SVG paths for the charts.

export function niceTicks(values: number[], target = 4): number[] {
  const finite = values.filter(Number.isFinite);
  if (finite.length === 0) return [];
  let lo = Math.min(...finite);
  let hi = Math.max(...finite);
  if (lo === hi) {
    const pad = Math.abs(lo) * 0.1 || 1;
    lo -= pad;
    hi += pad;
  }
  const rough = (hi - lo) / target;
  const magnitude = rough === 0 ? 1 : 10 ** Math.floor(Math.log10(rough));
  const factor = [1, 2, 2.5, 5, 10].find((f) => f >= rough / magnitude) ?? 10;
  const step = magnitude * factor;
  const first = Math.floor(lo / step) * step;
  const last = Math.ceil(hi / step) * step;
  const ticks: number[] = [];
  for (let i = 0; first + i * step <= last + step / 2; i++) ticks.push(round(first + i * step));
  return ticks;
}

// Cuts float noise from tick values (0.1 + 0.2).
function round(value: number): number {
  return Number(value.toPrecision(12));
}

function coord(value: number): string {
  return value.toFixed(1);
}

export interface XY {
  x: number;
  y: number | null;
}

function runs(points: XY[]): { x: number; y: number }[][] {
  const out: { x: number; y: number }[][] = [];
  let current: { x: number; y: number }[] = [];
  for (const p of points) {
    if (p.y == null || !Number.isFinite(p.y)) {
      if (current.length) out.push(current);
      current = [];
    } else current.push({ x: p.x, y: p.y });
  }
  if (current.length) out.push(current);
  return out;
}

export function linePath(points: XY[]): string {
  return runs(points)
    .map((run) => run.map((p, i) => `${i === 0 ? "M" : "L"}${coord(p.x)},${coord(p.y)}`).join(""))
    .join("");
}

export function areaPath(points: XY[], bottom: number): string {
  return runs(points)
    .map((run) => {
      const first = run[0];
      const last = run[run.length - 1];
      const line = run.map((p) => `L${coord(p.x)},${coord(p.y)}`).join("");
      return `M${coord(first.x)},${coord(bottom)}${line}L${coord(last.x)},${coord(bottom)}Z`;
    })
    .join("");
}

// A bar with both top corners rounded (or both bottom corners for a negative bar).
export function barPath(x: number, width: number, zeroY: number, valueY: number): string {
  const height = Math.abs(zeroY - valueY);
  const r = Math.min(4, width / 2, height);
  const right = x + width;
  if (valueY <= zeroY) {
    return `M${coord(x)},${coord(zeroY)}L${coord(x)},${coord(valueY + r)}Q${coord(x)},${coord(valueY)} ${coord(x + r)},${coord(valueY)}L${coord(right - r)},${coord(valueY)}Q${coord(right)},${coord(valueY)} ${coord(right)},${coord(valueY + r)}L${coord(right)},${coord(zeroY)}Z`;
  }
  return `M${coord(x)},${coord(zeroY)}L${coord(x)},${coord(valueY - r)}Q${coord(x)},${coord(valueY)} ${coord(x + r)},${coord(valueY)}L${coord(right - r)},${coord(valueY)}Q${coord(right)},${coord(valueY)} ${coord(right)},${coord(valueY - r)}L${coord(right)},${coord(zeroY)}Z`;
}
