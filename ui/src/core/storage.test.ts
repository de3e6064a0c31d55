import { expect, test } from "vitest";
import { clampWidth, readFlag, readWidth } from "./storage";

const sidebar = { initial: 264, min: 200, max: 480 };

test.each([
  ["1000", 480],
  ["0", 264],
  ["abc", 264],
  [null, 264],
  ["", 264],
  ["300.6", 301],
  ["150", 200],
])("stored width %s reads as %d", (stored, want) => {
  expect(readWidth(stored, sidebar)).toBe(want);
});

test("new widths are rounded and clamped", () => {
  expect(clampWidth(120, sidebar)).toBe(200);
  expect(clampWidth(333.4, sidebar)).toBe(333);
  expect(clampWidth(9000, sidebar)).toBe(480);
});

test("flags", () => {
  expect(readFlag(null, true)).toBe(true);
  expect(readFlag("1", false)).toBe(true);
  expect(readFlag("0", true)).toBe(false);
});
