// View preferences kept in the web view's storage under "vornelok." keys, as texts.
import { useCallback, useState } from "react";

const PREFIX = "vornelok.";
const WIDTH_PREFIX = "vornelok.width.";

function read(storage: Storage, key: string): string | null {
  try {
    return storage.getItem(key);
  } catch {
    return null;
  }
}

function write(storage: Storage, key: string, value: string): void {
  try {
    storage.setItem(key, value);
  } catch {
    // A full or refused storage only loses the preference, never the view.
  }
}

export interface WidthLimits {
  initial: number;
  min: number;
  max: number;
}

export function clampWidth(value: number, limits: WidthLimits): number {
  return Math.min(limits.max, Math.max(limits.min, Math.round(value)));
}

export function readWidth(stored: string | null, limits: WidthLimits): number {
  const value = stored == null ? NaN : Number(stored);
  return Number.isFinite(value) && value !== 0 ? clampWidth(value, limits) : limits.initial;
}

export function readFlag(stored: string | null, fallback: boolean): boolean {
  return stored == null ? fallback : stored === "1";
}

export function useStoredFlag(name: string, fallback: boolean): [boolean, (value: boolean) => void] {
  const key = PREFIX + name;
  const [value, setValue] = useState(() => readFlag(read(localStorage, key), fallback));
  const set = useCallback(
    (next: boolean) => {
      setValue(next);
      write(localStorage, key, next ? "1" : "0");
    },
    [key],
  );
  return [value, set];
}

export function useSessionText(name: string, fallback: string): [string, (value: string) => void] {
  const key = PREFIX + name;
  const [value, setValue] = useState(() => read(sessionStorage, key) ?? fallback);
  const set = useCallback(
    (next: string) => {
      setValue(next);
      write(sessionStorage, key, next);
    },
    [key],
  );
  return [value, set];
}

export function useStoredWidth(name: string, limits: WidthLimits): [number, (value: number) => void] {
  const key = WIDTH_PREFIX + name;
  const [value, setValue] = useState(() => readWidth(read(localStorage, key), limits));
  const set = useCallback(
    (next: number) => {
      const width = clampWidth(next, limits);
      setValue(width);
      write(localStorage, key, String(width));
    },
    [key, limits],
  );
  return [value, set];
}

export function readPrivate(): boolean {
  return read(localStorage, "vornelok.private") === "1";
}

export function writePrivate(on: boolean): void {
  write(localStorage, "vornelok.private", on ? "1" : "0");
}
