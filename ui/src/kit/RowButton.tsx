// Operation-style rows and the day sections that hold them.
import type { ReactNode } from "react";
import { cn } from "./cn";

export function RowButton({
  icon,
  title,
  subtitle,
  value,
  note,
  selected,
  onClick,
  rowId,
}: {
  icon?: ReactNode;
  title: ReactNode;
  subtitle?: ReactNode;
  value?: ReactNode;
  note?: ReactNode;
  selected?: boolean;
  onClick?: () => void;
  rowId?: string | number;
}) {
  return (
    <button
      type="button"
      data-row-id={rowId}
      aria-pressed={selected}
      className={cn(
        "flex w-full items-center gap-3 rounded-lg px-2 py-1.5 text-left outline-none hover:bg-hover focus-visible:ring-2 focus-visible:ring-accent-soft",
        selected && "bg-selected hover:bg-selected",
      )}
      onClick={onClick}
    >
      {icon ? <span className="flex w-7 shrink-0 justify-center">{icon}</span> : null}
      <span className="min-w-0 flex-1">
        <span className="block truncate text-[13px]" title={typeof title === "string" ? title : undefined}>
          {title}
        </span>
        {subtitle ? <span className="block truncate text-[12px] text-ink-3">{subtitle}</span> : null}
      </span>
      <span className="flex shrink-0 flex-col items-end">
        {value != null ? <span className="text-[13px]">{value}</span> : null}
        {note ? <span className="num text-[12px] text-ink-3">{note}</span> : null}
      </span>
    </button>
  );
}

export function DaySection({ title, aside, children }: { title: ReactNode; aside?: ReactNode; children: ReactNode }) {
  return (
    <section>
      <div className="sticky top-0 z-10 flex items-center justify-between gap-3 bg-raised/95 px-2 py-1.5 backdrop-blur-sm">
        <h3 className="text-[12px] font-semibold text-ink-2">{title}</h3>
        {aside ? <span className="num text-[12px] text-ink-3">{aside}</span> : null}
      </div>
      <div className="flex flex-col">{children}</div>
    </section>
  );
}
