import { expect, test } from "vitest";
import { newPatterns, normaliseName, normalisePhone, shownPattern } from "./owner";

test.each([
  ["8 (900) 123-45-67", "phone:79001234567"],
  ["900 123 45 67", "phone:79001234567"],
  ["+7 900 123-45-67", "phone:79001234567"],
  ["+1 555 123 4567", null],
  ["12345", null],
  ["", null],
])("phone %s", (typed, want) => {
  expect(normalisePhone(typed)).toBe(want);
});

test.each([
  ["  Иванов   Иван ", "Иванов Иван"],
  ["Ив", null],
  ["  a b ", "a b"],
])("name %s", (typed, want) => {
  expect(normaliseName(typed)).toBe(want);
});

test("new patterns leave out invalid and known ones", () => {
  expect(newPatterns({ name: "Иванов Иван", latin: "IV", phone: "8 900 123 45 67" }, ["Иванов Иван"])).toEqual([
    "phone:79001234567",
  ]);
  expect(newPatterns({ name: "Иванов Иван", latin: "", phone: "" }, ["Иванов Иван"])).toEqual([]);
  expect(shownPattern("phone:79001234567")).toBe("+79001234567");
  expect(shownPattern("IVAN")).toBe("IVAN");
});
