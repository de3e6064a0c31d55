import { describe, expect, it } from "vitest";
import {
  accountTitle,
  keyRateMonth,
  noHistoryText,
  paymentMonthLabel,
  percentText,
  realRate,
  signTone,
  yearsUntil,
} from "./invest";

describe("investment texts", () => {
  it.each([
    ["ИИС-3 Иванов", "ИИС-3", "ИИС-3 Иванов"],
    ["Брокерский", "брокерский счёт", "брокерский счёт"],
    ["Основной", "ИИС", "Основной · ИИС"],
    ["Основной", "  ", "Основной"],
  ])("accountTitle(%s, %s)", (name, kind, title) => {
    expect(accountTitle(name, kind)).toBe(title);
  });

  it.each([
    [12.34, 1, "12,3 %"],
    [12.34, 2, "12,34 %"],
    [null, 1, "—"],
    [-0.5, 1, "-0,5 %"],
  ])("percentText(%s, %d)", (value, digits, text) => {
    expect(percentText(value, digits)).toBe(text);
  });

  it("an account without value history says why", () => {
    expect(noHistoryText("число слишком велико")).toBe("истории стоимости нет — число слишком велико");
    expect(noHistoryText(null)).toBeNull();
    expect(noHistoryText(undefined)).toBeNull();
  });

  it("real rate", () => {
    expect(realRate(18, 8)).toBeCloseTo(9.259, 3);
    expect(realRate(null, 8)).toBeNull();
    expect(realRate(18, null)).toBeNull();
  });

  it("month labels, key-rate month, years until exemption", () => {
    expect(paymentMonthLabel("2025-03", 0)).toBe("мар 25");
    expect(paymentMonthLabel("2025-04", 1)).toBe("апр");
    expect(paymentMonthLabel("2026-01", 10)).toBe("янв 26");
    expect(keyRateMonth("2025-03")).toBe("март 2025");
    expect(yearsUntil("2029-03-20", "2026-03-20")).toBe("3,0");
    expect(yearsUntil("2020-01-01", "2026-03-20")).toBe("0,0");
  });

  it("colours by sign", () => {
    expect(signTone("-10.00")).toBe("text-critical");
    expect(signTone("0.00")).toBe("text-good");
    expect(signTone("-0.00")).toBe("text-good");
  });
});
