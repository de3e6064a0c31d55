// The release history: entries parsed from the Markdown history, compared versions, the notes
// cleaned of what only matters to developers, and the notes as sections of items.

export interface Release {
  version: string;
  date: string;
  notes: string;
}

export interface NoteItem {
  text: string;
  sub: string[];
}

export interface NoteSection {
  title: string;
  items: NoteItem[];
}

const VERSION = /^\d+\.\d+\.\d+$/;

export function parseChangelog(text: string): Release[] {
  return text
    .split(/^(?=## )/m)
    .filter((part) => part.startsWith("## "))
    .map((part) => {
      const [heading, ...rest] = part.slice(3).split("\n");
      const at = heading.indexOf(" — ");
      const version = (at < 0 ? heading : heading.slice(0, at)).trim();
      const date = at < 0 ? "" : heading.slice(at + 3).trim();
      return { version, date, notes: rest.join("\n").trim() };
    })
    .filter((r) => VERSION.test(r.version));
}

export function compareVersions(a: string, b: string): number {
  const x = a.split(".").map(Number);
  const y = b.split(".").map(Number);
  for (let i = 0; i < 3; i++) {
    const d = (x[i] ?? 0) - (y[i] ?? 0);
    if (d !== 0) return d;
  }
  return 0;
}

export function changesBetween(releases: Release[], previous: string | null, current: string): Release[] {
  if (!previous || !VERSION.test(previous) || !VERSION.test(current)) return [];
  return releases.filter((r) => compareVersions(r.version, previous) > 0 && compareVersions(r.version, current) <= 0);
}

const HIDDEN = [
  /\b[\w-]+(\.[\w-]+)+:\d{2,5}\b/,
  /\b(npm|cargo|npx)\s+(run|build|test|install)\b/,
  /(^|[^а-яё])стенд/i,
  /^\s*-\s+выпуск\s/i,
];

function hidden(line: string): boolean {
  return HIDDEN.some((p) => p.test(line));
}

export function cleanNotes(notes: string): string {
  let hiding = false;
  const out: string[] = [];
  for (const line of notes.split("\n")) {
    const bullet = /^-\s+(.*)$/.exec(line);
    if (bullet) {
      hiding = hidden(line);
      if (!hiding) {
        const text = bullet[1].replace(/^(\*\*)?[a-z][a-z-]*:(\*\*)?\s+/, "");
        out.push(`- ${text.charAt(0).toUpperCase()}${text.slice(1)}`);
      }
    } else if (/^\s{2,}-\s+/.test(line)) {
      if (!hiding && !hidden(line)) out.push(line);
    } else {
      hiding = false;
      out.push(line);
    }
  }
  return out.join("\n");
}

export function noteSections(notes: string): NoteSection[] {
  const sections: NoteSection[] = [];
  const current = () => {
    if (sections.length === 0) sections.push({ title: "", items: [] });
    return sections[sections.length - 1];
  };
  for (const line of cleanNotes(notes).split("\n")) {
    const heading = /^#{2,4}\s+(.*)$/.exec(line);
    const bullet = /^-\s+(.*)$/.exec(line);
    const sub = /^\s{2,}-\s+(.*)$/.exec(line);
    if (heading) sections.push({ title: heading[1].trim(), items: [] });
    else if (bullet) current().items.push({ text: bullet[1], sub: [] });
    else if (sub) {
      const items = current().items;
      if (items.length) items[items.length - 1].sub.push(sub[1]);
      else items.push({ text: sub[1], sub: [] });
    }
  }
  return sections.filter((s) => s.items.length > 0);
}

export type Span = { kind: "text" | "strong" | "code"; text: string };

// An item's text as plain, strong (**…**) and code (`…`) spans, without a trailing commit hash.
export function inlineSpans(text: string): Span[] {
  const spans: Span[] = [];
  const source = text.replace(/\s\([0-9a-f]{7,}\)$/, "");
  const pattern = /\*\*(.+?)\*\*|`([^`]+)`/g;
  let at = 0;
  for (const m of source.matchAll(pattern)) {
    if (m.index > at) spans.push({ kind: "text", text: source.slice(at, m.index) });
    spans.push(m[1] != null ? { kind: "strong", text: m[1] } : { kind: "code", text: m[2] });
    at = m.index + m[0].length;
  }
  if (at < source.length) spans.push({ kind: "text", text: source.slice(at) });
  return spans;
}

export type UpdateState =
  | { state: "idle"; error?: string; note?: string }
  | { state: "checking" }
  | { state: "ready"; version: string; error?: string }
  | { state: "installing"; version: string; share: number | null };

export function updateLabel(s: UpdateState): string {
  switch (s.state) {
    case "idle":
      return s.error || s.note || "Проверить обновления";
    case "checking":
      return "Проверяю обновления…";
    case "ready":
      return s.error ? `${s.error}. Нажмите, чтобы повторить` : `Обновить до ${s.version}: скачать, установить и перезапустить`;
    case "installing":
      if (s.share == null) return `Скачиваю ${s.version}…`;
      if (s.share >= 1) return "Устанавливаю, Ворнелок перезапустится…";
      return `Скачиваю ${s.version} — ${Math.floor(s.share * 100)}%`;
  }
}

export function progressShare(downloaded: number, total: number | null | undefined): number | null {
  if (!total) return null;
  return Math.min(1, downloaded / total);
}
