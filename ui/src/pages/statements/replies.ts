// What an import or fetch reply says: its text, its badge, a run's summary, and when a bank
// command means that a login is needed.
import { errorText } from "../../core/bridge";
import { dottedDate, plural } from "../../core/format";
import type { ImportReply, StatementView, AccountView } from "../../core/types";
import type { Tone } from "../../kit/controls";

export function waitsForContract(reply: ImportReply): boolean {
  return !reply.ok && reply.unknown != null && reply.inbox != null;
}

export function errorReply(file: string, failure: unknown): ImportReply {
  return {
    file,
    ok: false,
    message: errorText(failure),
    account: null,
    added: 0,
    replaced: 0,
    known: false,
    snapshot: null,
    inbox: null,
    unknown: null,
  };
}

function addedPhrase(added: number): string {
  return added > 0 ? `+${added} ${plural(added, "операция", "операции", "операций")}` : "новых операций нет";
}

function replacedPhrase(replaced: number): string {
  return `${replaced} ${plural(replaced, "операция обновлена", "операции обновлены", "операций обновлено")} по свежей справке`;
}

export function replyText(reply: ImportReply): string {
  if (waitsForContract(reply)) return `${reply.unknown!.bank_name}, договор …${reply.unknown!.tail} не в справочнике`;
  if (!reply.ok) return reply.message;
  if (reply.known) return "уже загружена";
  const parts = [addedPhrase(reply.added)];
  if (reply.replaced > 0) parts.push(replacedPhrase(reply.replaced));
  if (reply.snapshot) parts.push(`остаток на ${dottedDate(reply.snapshot)}`);
  return parts.join(", ");
}

export function replyBadge(reply: ImportReply): { tone: Tone; text: string } {
  if (waitsForContract(reply)) return { tone: "warning", text: "новый договор" };
  if (reply.ok && reply.known) return { tone: "neutral", text: "без изменений" };
  if (reply.ok) return { tone: "good", text: "загружена" };
  return { tone: "critical", text: "ошибка" };
}

export function fetchSummary(replies: ImportReply[]): string {
  const ok = replies.filter((r) => r.ok);
  const added = ok.reduce((s, r) => s + r.added, 0);
  const replaced = ok.reduce((s, r) => s + r.replaced, 0);
  let text = `Обновлено ${ok.length} ${plural(ok.length, "счёт", "счёта", "счетов")} · ${addedPhrase(added)}`;
  if (replaced > 0) text += ` · ${replacedPhrase(replaced)}`;
  return text;
}

export function loginNeeded(failure: unknown): boolean {
  const text = errorText(failure).toLowerCase();
  return text.includes("нет входа") || text.includes("войдите");
}

export function accountKind(kind: string): string {
  if (kind === "Current") return "текущий";
  if (kind === "Saving") return "накопительный";
  return kind;
}

export function latestImports(accounts: AccountView[]): { account: AccountView; statement: StatementView }[] {
  return accounts
    .flatMap((account) => account.statements.map((statement) => ({ account, statement })))
    .sort((a, b) =>
      a.statement.imported !== b.statement.imported
        ? b.statement.imported.localeCompare(a.statement.imported)
        : b.statement.to.localeCompare(a.statement.to),
    );
}

export function importedText(imported: string): string {
  const [date, time = ""] = imported.split(/[ T]/);
  return `${dottedDate(date)} ${time.slice(0, 5)}`.trim();
}

// Bank plan: jobs grouped by their first day, in order of first occurrence.
export function planSummary(jobs: { from: string; name: string }[]): string {
  const groups: { from: string; names: string[] }[] = [];
  for (const job of jobs) {
    const group = groups.find((g) => g.from === job.from);
    if (group) group.names.push(job.name);
    else groups.push({ from: job.from, names: [job.name] });
  }
  return groups.map((g) => `Следующая выписка — с ${dottedDate(g.from)}: ${g.names.join(", ")}`).join(" · ");
}
