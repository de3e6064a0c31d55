// Axis ticks at round steps and SVG paths for the charts.

const FACTORS = [1, 2, 2.5, 5, 10];
// A formatter that repeats a label for every step it tries still ends after this many.
const MAX_RAISES = 24;

export interface TickOptions {
  target?: number;
  // The axis counts whole units (money in roubles): over values that are all whole, a step
  // below one unit would only label halves and quarters of nothing.
  whole?: boolean;
  // The axis labels; while two ticks would read the same, the step grows to the next round one.
  label?: (value: number) => string;
}

export function niceTicks(values: number[], { target = 4, whole = false, label }: TickOptions = {}): number[] {
  const finite = values.filter(Number.isFinite);
  if (finite.length === 0) return [];
  let lo = Math.min(...finite);
  let hi = Math.max(...finite);
  if (lo === hi) {
    const pad = Math.abs(lo) * 0.1 || 1;
    lo -= pad;
    hi += pad;
  }
  let step = roundStep((hi - lo) / target);
  if (whole && step < 1 && finite.every(Number.isInteger)) step = 1;
  let ticks = ticksBy(lo, hi, step);
  for (let i = 0; label && i < MAX_RAISES && repeats(ticks.map(label)); i++) {
    step = nextStep(step);
    ticks = ticksBy(lo, hi, step);
  }
  return ticks;
}

function roundStep(rough: number): number {
  const magnitude = rough === 0 ? 1 : 10 ** Math.floor(Math.log10(rough));
  return round(magnitude * (FACTORS.find((f) => f >= rough / magnitude) ?? 10));
}

function nextStep(step: number): number {
  const magnitude = 10 ** Math.floor(Math.log10(step));
  return round(magnitude * (FACTORS.find((f) => f > round(step / magnitude)) ?? 10));
}

function ticksBy(lo: number, hi: number, step: number): number[] {
  // Tolerance for quotients like 0.3 / 0.1 that floats put just off a whole number.
  const first = Math.floor(round(lo / step)) * step;
  const last = Math.ceil(round(hi / step)) * step;
  const ticks: number[] = [];
  for (let i = 0; first + i * step <= last + step / 2; i++) ticks.push(round(first + i * step));
  return ticks;
}

function repeats(labels: string[]): boolean {
  return new Set(labels).size !== labels.length;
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
