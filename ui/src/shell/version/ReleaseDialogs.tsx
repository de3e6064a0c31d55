// The release notes drawn as elements (never as HTML), the list of releases, and the two
// dialogs: the whole history and what changed since the previous run.
import * as Dialog from "@radix-ui/react-dialog";
import { useMemo, useState } from "react";
import history from "../../releases.md?raw";
import { dottedDate } from "../../core/format";
import { cn } from "../../kit/cn";
import { Button, LinkButton } from "../../kit/controls";
import { DialogShell } from "../../kit/DialogShell";
import { changesBetween, inlineSpans, noteSections, parseChangelog, type Release } from "./releases";

export const RELEASES = parseChangelog(history);

function Inline({ text }: { text: string }) {
  return (
    <>
      {inlineSpans(text).map((s, i) =>
        s.kind === "strong" ? (
          <span key={i} className="font-medium text-ink">
            {s.text}
          </span>
        ) : s.kind === "code" ? (
          <code key={i} className="rounded bg-raised px-1 font-mono text-[11px]">
            {s.text}
          </code>
        ) : (
          <span key={i}>{s.text}</span>
        ),
      )}
    </>
  );
}

function NotesView({ notes, scroll }: { notes: string; scroll?: boolean }) {
  const sections = useMemo(() => noteSections(notes), [notes]);
  return (
    <div className={cn("flex flex-col gap-2 rounded-md bg-sunken px-3 py-2 text-[12px] text-ink-2", scroll && "max-h-[320px] overflow-y-auto")}>
      {sections.map((s, i) => (
        <div key={i} className="flex flex-col gap-1">
          {s.title ? <div className="text-[12px] font-semibold text-ink">{s.title}</div> : null}
          <ul className="flex list-disc flex-col gap-1 pl-4">
            {s.items.map((item, j) => (
              <li key={j}>
                <Inline text={item.text} />
                {item.sub.length ? (
                  <ul className="mt-0.5 flex flex-col gap-0.5 text-ink-3">
                    {item.sub.map((sub, k) => (
                      <li key={k}>
                        – <Inline text={sub} />
                      </li>
                    ))}
                  </ul>
                ) : null}
              </li>
            ))}
          </ul>
        </div>
      ))}
    </div>
  );
}

function releaseDate(date: string): string {
  return /^\d{4}-\d{2}-\d{2}$/.test(date) ? dottedDate(date) : date;
}

function ReleaseList({ list, current }: { list: Release[]; current: string }) {
  return (
    <div className="flex flex-col gap-4">
      {list.map((r) => (
        <section key={r.version} className="flex flex-col gap-1.5" data-release={r.version}>
          <h3 className="flex items-baseline gap-2 text-[14px] font-semibold">
            {r.version}
            <span className="num text-[12px] font-normal text-ink-3">{releaseDate(r.date)}</span>
            {r.version === current ? <span className="text-[11px] font-normal text-good">установлена</span> : null}
          </h3>
          <NotesView notes={r.notes} />
        </section>
      ))}
    </div>
  );
}

export function ChangelogDialog({ open, onOpenChange, current }: { open: boolean; onOpenChange: (open: boolean) => void; current: string }) {
  return (
    <DialogShell open={open} onOpenChange={onOpenChange} title="История изменений">
      <div className="max-h-[70vh] overflow-y-auto">
        <ReleaseList list={RELEASES} current={current} />
      </div>
    </DialogShell>
  );
}

export function WhatsNewDialog({ previous, current, onHistory }: { previous: string | null; current: string; onHistory: () => void }) {
  const list = useMemo(() => changesBetween(RELEASES, previous, current), [previous, current]);
  const [open, setOpen] = useState(true);
  if (list.length === 0) return null;
  return (
    <DialogShell open={open} onOpenChange={setOpen} title={`Ворнелок обновился до ${current}`}>
      <div className="flex flex-col gap-3">
        <div className="max-h-[60vh] overflow-y-auto">
          <ReleaseList list={list} current={current} />
        </div>
        <div className="flex items-center justify-between gap-3">
          <LinkButton
            className="text-[13px]"
            onClick={() => {
              setOpen(false);
              onHistory();
            }}
          >
            Вся история изменений
          </LinkButton>
          <Dialog.Close asChild>
            <Button variant="primary">Понятно</Button>
          </Dialog.Close>
        </div>
      </div>
    </DialogShell>
  );
}
