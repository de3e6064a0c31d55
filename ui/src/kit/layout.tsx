// Page scaffolding: cards, headers, figures, grids and the empty, error and loading states.
import type { HTMLAttributes, ReactNode } from "react";
import { errorText } from "../core/bridge";
import { cn } from "./cn";

export function Card({ className, ...rest }: HTMLAttributes<HTMLDivElement>) {
  return <div className={cn("rounded-xl border border-line bg-raised", className)} {...rest} />;
}

export function CardHeader({ title, aside, className }: { title: ReactNode; aside?: ReactNode; className?: string }) {
  return (
    <div className={cn("flex min-h-7 items-center justify-between gap-3", className)}>
      {typeof title === "string" ? (
        <h2 title={title} className="line-clamp-3 min-w-0 text-[13px] font-semibold [overflow-wrap:anywhere]">
          {title}
        </h2>
      ) : (
        <h2 className="min-w-0 text-[13px] font-semibold [overflow-wrap:anywhere]">{title}</h2>
      )}
      {aside ? <div className="flex shrink-0 items-center gap-2 text-[12px] text-ink-3">{aside}</div> : null}
    </div>
  );
}

export function PageBody({ children, className }: { children: ReactNode; className?: string }) {
  return (
    <div className="min-h-0 flex-1 overflow-y-auto">
      <div className={cn("mx-auto w-full max-w-[1080px] px-5 pt-6 pb-12 @2xl/area:px-8", className)}>{children}</div>
    </div>
  );
}

export function PageHeader({
  title,
  info,
  subtitle,
  actions,
}: {
  title: ReactNode;
  info?: ReactNode;
  subtitle?: ReactNode;
  actions?: ReactNode;
}) {
  return (
    <header className="mb-5 flex flex-wrap items-end justify-between gap-x-4 gap-y-2">
      <div className="min-w-0">
        <div className="flex items-center gap-1.5">
          <h1 className="truncate text-[20px] font-semibold tracking-tight">{title}</h1>
          {info}
        </div>
        {subtitle ? <div className="text-[12px] text-ink-3">{subtitle}</div> : null}
      </div>
      {actions ? <div className="flex flex-wrap items-center gap-2">{actions}</div> : null}
    </header>
  );
}

export function Stat({ label, value, note }: { label: ReactNode; value: ReactNode; note?: ReactNode }) {
  return (
    <div className="min-w-0">
      <div className="text-[12px] text-ink-2">{label}</div>
      <div className="num text-[20px] font-semibold">{value}</div>
      {note ? <div className="text-[12px] text-ink-3">{note}</div> : null}
    </div>
  );
}

export function AutoGrid({ min = 150, children, className }: { min?: number; children: ReactNode; className?: string }) {
  return (
    <div
      className={cn("grid gap-x-6 gap-y-4", className)}
      style={{ gridTemplateColumns: `repeat(auto-fill, minmax(${min}px, 1fr))` }}
    >
      {children}
    </div>
  );
}

export function EmptyNote({ children }: { children: ReactNode }) {
  return <div className="py-10 text-center text-[13px] text-ink-3">{children}</div>;
}

export function EmptyState({ title, text, action }: { title: ReactNode; text?: ReactNode; action?: ReactNode }) {
  return (
    <div className="mx-auto flex max-w-[28rem] flex-col items-center gap-2 py-12 text-center">
      <div className="text-[15px] font-semibold">{title}</div>
      {text ? <div className="text-[13px] text-ink-2">{text}</div> : null}
      {action ? <div className="mt-2 flex flex-wrap justify-center gap-2">{action}</div> : null}
    </div>
  );
}

export function ErrorBox({ error }: { error: unknown }) {
  if (error == null || error === false) return null;
  return (
    <div
      role="alert"
      className="selectable mx-auto my-3 max-w-[36rem] rounded-lg border border-critical/40 bg-critical/8 px-4 py-2.5 text-center text-[13px] text-critical"
    >
      {errorText(error)}
    </div>
  );
}

export function Loading() {
  return <EmptyNote>Загрузка…</EmptyNote>;
}
