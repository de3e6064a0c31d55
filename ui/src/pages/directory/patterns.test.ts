import { describe, expect, it } from "vitest";
import { alternatives, patternWords } from "./patterns";

describe("patternWords", () => {
  it.each([
    ["phone:79161234567", "телефон +7 916 123-45-67", false],
    ["phone:+7 (916) 123-45-67", "телефон +7 916 123-45-67", false],
    ["phone:123", "телефон 123", false],
    ["mcc:5812", "код точки 5812", false],
    ["mcc:abc", "mcc:abc", false],
    ["APTEKA ROMASHKA", "APTEKA ROMASHKA", false],
    ["re:(?i)\\bпят[её]рочка\\b|perekrestok", "текст содержит: пятерочка, perekrestok", true],
    ["re:MCC5411", "текст содержит: код точки 5411", true],
    ["re:mcc(5411|5499)", "текст содержит: код точки 5411/5499", true],
    ["re:a|b|c|d|e", "текст содержит: a, b, c … ещё 2", true],
    ["re:^$|\\b", "шаблон", true],
    ["re:ozon|OZON|ozon", "текст содержит: ozon, OZON", true],
    ["re:перевод\\s+\\d+ руб\\.?", "текст содержит: перевод … руб.", true],
    ["re:(?:сбер|sber)банк?", "текст содержит: сбер/sberбанк", true],
    ["re:yandex\\.go.*такси", "текст содержит: yandex.go…такси", true],
  ])("%s", (pattern, text, simplified) => {
    expect(patternWords(pattern)).toEqual({ text, simplified });
  });

  it("splits only outside brackets and parentheses, escapes included", () => {
    expect(alternatives("a(b|c)|[|d]|e\\|f")).toEqual(["a(b|c)", "[|d]", "e\\|f"]);
  });

  it("takes its limit", () => {
    expect(patternWords("re:a|b|c", 1).text).toBe("текст содержит: a … ещё 2");
  });
});
