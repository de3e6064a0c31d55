import { describe, expect, it } from "vitest";
import history from "../../releases.md?raw";
import {
  changesBetween, cleanNotes, compareVersions, inlineSpans, noteSections, parseChangelog, progressShare, updateLabel,
  type UpdateState,
} from "./releases";

const TEXT = `# История

## 1.22.2 — 2026-12-10
- fix: курс на выходные
## 1.22.1 — 2026-12-01
- Поправка
## черновик
- не выпуск
## 1.22.0
- Новое
## 1.21.0 — 2026-10-01
- Старое
`;

describe("release history", () => {
  it("parses entries with versions, dates and notes", () => {
    const list = parseChangelog(TEXT);
    expect(list.map((r) => [r.version, r.date])).toEqual([
      ["1.22.2", "2026-12-10"],
      ["1.22.1", "2026-12-01"],
      ["1.22.0", ""],
      ["1.21.0", "2026-10-01"],
    ]);
    expect(list[0].notes).toBe("- fix: курс на выходные");
  });

  it.each([
    ["1.10.0", "1.9.9", 1],
    ["1.9.9", "1.10.0", -1],
    ["2.0.0", "2.0.0", 0],
  ])("compares %s with %s", (a, b, sign) => {
    expect(Math.sign(compareVersions(a, b))).toBe(sign);
  });

  it.each([
    ["1.21.0", "1.22.2", ["1.22.2", "1.22.1", "1.22.0"]],
    ["1.22.1", "1.22.2", ["1.22.2"]],
    ["1.22.2", "1.22.2", []],
    ["1.21", "1.22.2", []],
    [null, "1.22.2", []],
  ])("changes from %s to %s", (previous, current, versions) => {
    expect(changesBetween(parseChangelog(TEXT), previous, current).map((r) => r.version)).toEqual(versions);
  });

  it("cleans prefixes and hides developer lines with their sub-items", () => {
    const notes = [
      "- fix: курс на выходные",
      "- **feat:** новая страница",
      "- сервер updates.vornelok.test:8443 для проверки",
      "  - подпункт скрытого",
      "- Выпуск 1.22.2 собран",
      "- видно",
      "  - подпункт виден",
      "  - запустите npm run build",
      "текст",
      "  - после текста виден",
      "- тестовый стенд обновлён",
    ].join("\n");
    expect(cleanNotes(notes).split("\n")).toEqual([
      "- Курс на выходные",
      "- Новая страница",
      "- Видно",
      "  - подпункт виден",
      "текст",
      "  - после текста виден",
    ]);
  });

  it("groups notes into sections; items before a heading go untitled", () => {
    const sections = noteSections("- первое\n  - его часть\n### Исправлено\n- второе\n## Пусто\n");
    expect(sections).toEqual([
      { title: "", items: [{ text: "Первое", sub: ["его часть"] }] },
      { title: "Исправлено", items: [{ text: "Второе", sub: [] }] },
    ]);
  });

  it("marks strong and code spans and drops a trailing hash", () => {
    expect(inlineSpans("**Налоги**: команда `tax_year` (abc1234f)")).toEqual([
      { kind: "strong", text: "Налоги" },
      { kind: "text", text: ": команда " },
      { kind: "code", text: "tax_year" },
    ]);
  });

  it("the product's own history lists the running version first", () => {
    const list = parseChangelog(history);
    expect(list[0].version).toBe("1.22.2");
    expect(list.every((r, i) => i === 0 || compareVersions(list[i - 1].version, r.version) > 0)).toBe(true);
    expect(changesBetween(list, "1.21.0", "1.22.2").map((r) => r.version)).toEqual(["1.22.2", "1.22.1", "1.22.0"]);
  });
});

describe("update button", () => {
  it.each<[UpdateState, string]>([
    [{ state: "idle" }, "Проверить обновления"],
    [{ state: "idle", note: "Установлена последняя версия — 1.22.2" }, "Установлена последняя версия — 1.22.2"],
    [{ state: "idle", error: "обновления не проверены: нет сети", note: "x" }, "обновления не проверены: нет сети"],
    [{ state: "checking" }, "Проверяю обновления…"],
    [{ state: "ready", version: "1.23.0" }, "Обновить до 1.23.0: скачать, установить и перезапустить"],
    [{ state: "ready", version: "1.23.0", error: "подпись не сошлась" }, "подпись не сошлась. Нажмите, чтобы повторить"],
    [{ state: "installing", version: "1.23.0", share: null }, "Скачиваю 1.23.0…"],
    [{ state: "installing", version: "1.23.0", share: 0 }, "Скачиваю 1.23.0 — 0%"],
    [{ state: "installing", version: "1.23.0", share: 0.505 }, "Скачиваю 1.23.0 — 50%"],
    [{ state: "installing", version: "1.23.0", share: 1 }, "Устанавливаю, Ворнелок перезапустится…"],
  ])("%j", (state, label) => {
    expect(updateLabel(state)).toBe(label);
  });

  it.each([
    [50, 100, 0.5],
    [150, 100, 1],
    [50, null, null],
    [50, 0, null],
  ])("share of %d of %s", (downloaded, total, share) => {
    expect(progressShare(downloaded, total)).toBe(share);
  });
});
