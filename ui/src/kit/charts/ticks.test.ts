import { expect, test } from "vitest";
import { shareText } from "./BarList";
import { barWidth } from "./BarChart";
import { heatOpacity } from "./HeatTable";
import { compactNumber } from "../../core/format";
import { areaPath, barPath, linePath, niceTicks } from "./ticks";

test.each([
  [[5], [4.5, 4.75, 5, 5.25, 5.5]],
  [[0, 1234], [0, 500, 1000, 1500]],
  [[0], [-1, -0.5, 0, 0.5, 1]],
  [[-300, 700], [-500, -250, 0, 250, 500, 750]],
  [[0, 100], [0, 25, 50, 75, 100]],
])("niceTicks %o", (values, want) => {
  expect(niceTicks(values)).toEqual(want);
});

test.each([
  ["all zero", [0], {}, [-1, 0, 1]],
  ["a whole value", [5], {}, [4, 5, 6]],
  ["kopecks keep fine steps", [0.3, 0.7], {}, [0.3, 0.4, 0.5, 0.6, 0.7]],
  ["labels that would repeat", [150_000, 150_400], { label: compactNumber }, [150_000, 150_500]],
  ["kopecks below the labels' decimal", [0.3, 0.4], { label: compactNumber }, [0.3, 0.4]],
  ["a whole range under a thousand", [0, 3], { label: compactNumber }, [0, 1, 2, 3]],
] as const)("money axis: %s", (_, values, extra, want) => {
  const ticks = niceTicks([...values], { whole: true, ...extra });
  expect(ticks).toEqual(want);
  const labels = ticks.map(compactNumber);
  expect(new Set(labels).size).toBe(labels.length);
});

test("paths break at absent values and keep one decimal", () => {
  const points = [
    { x: 0, y: 10 },
    { x: 10.04, y: 5.55 },
    { x: 20, y: null },
    { x: 30, y: 1 },
  ];
  expect(linePath(points)).toBe("M0.0,10.0L10.0,5.5M30.0,1.0");
  expect(areaPath(points, 50)).toBe("M0.0,50.0L0.0,10.0L10.0,5.5L10.0,50.0ZM30.0,50.0L30.0,1.0L30.0,50.0Z");
});

test("a negative bar hangs below the zero line with rounded bottom corners", () => {
  expect(barPath(0, 10, 50, 80)).toBe("M0.0,50.0L0.0,76.0Q0.0,80.0 4.0,80.0L6.0,80.0Q10.0,80.0 10.0,76.0L10.0,50.0Z");
  expect(barPath(0, 4, 50, 49)).toBe("M0.0,50.0L0.0,50.0Q0.0,49.0 1.0,49.0L3.0,49.0Q4.0,49.0 4.0,50.0L4.0,50.0Z");
});

test("bar widths, shares and heat", () => {
  expect(barWidth(100, 1)).toBe(24);
  expect(barWidth(20, 2)).toBeCloseTo(6.2);
  expect(barWidth(2, 3)).toBe(2);
  expect(shareText(1, 3)).toBe("33,3");
  expect(heatOpacity(0, 10)).toBeNull();
  expect(heatOpacity(10, 10)).toBeCloseTo(0.48);
});
