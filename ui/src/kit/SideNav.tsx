// Sidebar rows and collapsible groups.
import { ChevronRight } from "lucide-react";
import { useState, type ReactNode } from "react";
import { cn } from "./cn";
import { Badge } from "./controls";
import { Tip, titleWhenCut } from "./Tip";

export function SideNavItem({
  icon,
  label,
  active,
  disabled,
  trailing,
  description,
  compact,
  onClick,
  tip,
}: {
  icon?: ReactNode;
  label: string;
  active?: boolean;
  disabled?: boolean;
  trailing?: ReactNode;
  description?: string;
  compact?: boolean;
  onClick?: () => void;
  tip?: string;
}) {
  const button = (
    <button
      type="button"
      disabled={disabled}
      aria-current={active ? "page" : undefined}
      aria-label={compact ? label : undefined}
      className={cn(
        "flex w-full items-center gap-2 rounded-md text-[13px] text-ink-2 outline-none hover:bg-hover hover:text-ink focus-visible:ring-2 focus-visible:ring-accent-soft disabled:opacity-45",
        compact ? "h-8 justify-center" : "h-7 px-2",
        active && "bg-selected text-ink hover:bg-selected",
      )}
      onClick={onClick}
    >
      {icon ? <span className="flex w-4 shrink-0 justify-center">{icon}</span> : null}
      {compact ? null : (
        <span className="min-w-0 flex-1 truncate text-left" onPointerEnter={titleWhenCut(label)}>
          {label}
        </span>
      )}
      {compact ? null : disabled ? <Badge>скоро</Badge> : trailing}
    </button>
  );
  if (description) return <Tip text={description} title={label} side="right">{button}</Tip>;
  if (tip) return <Tip text={tip} side="right">{button}</Tip>;
  return button;
}

export function SideGroup({
  title,
  summary,
  defaultOpen = true,
  children,
}: {
  title: ReactNode;
  summary?: ReactNode;
  defaultOpen?: boolean;
  children: ReactNode;
}) {
  const [open, setOpen] = useState(defaultOpen);
  return (
    <div>
      <button
        type="button"
        aria-expanded={open}
        className="flex h-6 w-full items-center gap-1 rounded-md px-1 text-[12px] font-medium text-ink-3 outline-none hover:text-ink-2 focus-visible:ring-2 focus-visible:ring-accent-soft"
        onClick={() => setOpen(!open)}
      >
        <ChevronRight size={12} className={cn("shrink-0 transition-transform", open && "rotate-90")} />
        <span
          className="min-w-0 flex-1 truncate text-left"
          onPointerEnter={typeof title === "string" ? titleWhenCut(title) : undefined}
        >
          {title}
        </span>
        {!open && summary ? <span className="num shrink-0 text-[11px]">{summary}</span> : null}
      </button>
      {open ? <div className="flex flex-col">{children}</div> : null}
    </div>
  );
}
