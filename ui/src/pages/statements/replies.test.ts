import { expect, test } from "vitest";
import type { ImportReply } from "../../core/types";
import { startDay } from "./FoundAccount";
import { contractCandidates } from "./NewContractDialog";
import { fetchSummary, importedText, loginNeeded, planSummary, replyBadge, replyText } from "./replies";

function reply(extra: Partial<ImportReply>): ImportReply {
  return {
    file: "a.pdf", ok: true, message: "", account: "a", added: 0, replaced: 0, known: false, snapshot: null,
    inbox: null, unknown: null, ...extra,
  };
}

const unknown = {
  bank: "t-bank", bank_name: "Т-Банк", tail: "1234", kind: "накопительный", currency: "RUB",
  period_from: "2025-01-01", period_to: "2025-03-31",
};

test.each([
  [reply({ added: 1, replaced: 2, snapshot: "2025-03-05" }), "+1 операция, 2 операции обновлены по свежей справке, остаток на 05.03.2025", "good", "загружена"],
  [reply({ added: 5 }), "+5 операций", "good", "загружена"],
  [reply({ replaced: 1 }), "новых операций нет, 1 операция обновлена по свежей справке", "good", "загружена"],
  [reply({ known: true }), "уже загружена", "neutral", "без изменений"],
  [reply({ ok: false, message: "не разобран" }), "не разобран", "critical", "ошибка"],
  [reply({ ok: false, inbox: "inbox/x.pdf", unknown }), "Т-Банк, договор …1234 не в справочнике", "warning", "новый договор"],
  [reply({ ok: false, unknown, message: "нет файла" }), "нет файла", "critical", "ошибка"],
])("reply %#", (r, text, tone, badge) => {
  expect(replyText(r)).toBe(text);
  expect(replyBadge(r)).toEqual({ tone, text: badge });
});

test("fetch summaries", () => {
  expect(fetchSummary([reply({ added: 3 }), reply({ added: 2, replaced: 5 }), reply({ ok: false, added: 9 })])).toBe(
    "Обновлено 2 счёта · +5 операций · 5 операций обновлено по свежей справке",
  );
  expect(fetchSummary([reply({ known: true })])).toBe("Обновлено 1 счёт · новых операций нет");
  expect(fetchSummary([])).toBe("Обновлено 0 счетов · новых операций нет");
});

test.each([
  ["Нет входа в банк", true],
  ["войдите в банк", true],
  [new Error("Error: ВОЙДИТЕ в Т-Банк"), true],
  ["банк не ответил", false],
  [null, false],
])("login needed: %s", (failure, want) => {
  expect(loginNeeded(failure)).toBe(want);
});

test("plan, import time, start days and contract candidates", () => {
  expect(
    planSummary([
      { from: "2026-03-01", name: "Black" },
      { from: "2026-02-10", name: "Копилка" },
      { from: "2026-03-01", name: "Вклад" },
    ]),
  ).toBe("Следующая выписка — с 01.03.2026: Black, Вклад · Следующая выписка — с 10.02.2026: Копилка");
  expect(importedText("2026-03-20 14:05:33")).toBe("20.03.2026 14:05");
  expect(startDay("year", "2026-03-20", "")).toBe("2026-01-01");
  expect(startDay("12m", "2026-03-20", "")).toBe("2025-03-21");
  expect(startDay("date", "2026-03-20", "2025-07-01")).toBe("2025-07-01");
  const a = (id: string, bank: string, currency: string, data_to: string) => ({ id, bank, currency, data_to }) as never;
  expect(
    contractCandidates([a("1", "t-bank", "USD", "2026-03-01"), a("2", "alfa", "RUB", "2026-03-10"), a("3", "t-bank", "RUB", "2025-01-01"), a("4", "t-bank", "RUB", "2026-01-01")], "t-bank", "RUB").map(
      (x: { id: string }) => x.id,
    ),
  ).toEqual(["4", "3", "1"]);
});
