// Tooltips: a plain or titled tip on any trigger, and the pinnable question-mark tip.
import * as Tooltip from "@radix-ui/react-tooltip";
import { CircleHelp } from "lucide-react";
import { useEffect, useId, useRef, useState, type PointerEvent, type ReactNode } from "react";
import { HighlightNumbers } from "../core/HighlightNumbers";
import { cn } from "./cn";

type Side = "top" | "right" | "bottom" | "left";

// A text cut by its ellipsis offers its whole self as the native title; an uncut one offers none,
// so it never doubles a tooltip of its own.
export function titleWhenCut(text: string) {
  return (e: PointerEvent<HTMLElement>) => {
    const element = e.currentTarget;
    element.title = element.scrollWidth > element.clientWidth ? text : "";
  };
}

// A pinned info tip closes when any other tooltip opens.
const OPENED = "vornelok-tip-opened";

function announceTip(id: string): void {
  document.dispatchEvent(new CustomEvent(OPENED, { detail: id }));
}

function TipBody({ text, title }: { text: ReactNode; title?: string }) {
  const content = typeof text === "string" ? <HighlightNumbers text={text} /> : text;
  if (!title) return <div className="max-w-[18rem] whitespace-pre-line">{content}</div>;
  return (
    <div className="max-w-[16rem]">
      <div className="text-[13px] font-semibold">{title}</div>
      <div className="mt-0.5 whitespace-pre-line opacity-80">{content}</div>
    </div>
  );
}

const CONTENT = "z-50 rounded-md bg-ink px-2.5 py-1.5 text-[12px] leading-snug text-surface shadow-lg select-none";

export function Tip({
  text,
  title,
  side = "top",
  delay,
  children,
}: {
  text: ReactNode;
  title?: string;
  side?: Side;
  delay?: number;
  children: ReactNode;
}) {
  if (text == null || text === "") return <>{children}</>;
  return (
    <Tooltip.Root delayDuration={delay} onOpenChange={(open) => open && announceTip("")}>
      <Tooltip.Trigger asChild>{children}</Tooltip.Trigger>
      <Tooltip.Portal>
        <Tooltip.Content side={side} sideOffset={6} className={CONTENT}>
          <TipBody text={text} title={title} />
        </Tooltip.Content>
      </Tooltip.Portal>
    </Tooltip.Root>
  );
}


export function InfoTip({ title, text, side = "top" }: { title: string; text: ReactNode; side?: Side }) {
  const [open, setOpen] = useState(false);
  const [pinned, setPinned] = useState(false);
  const id = useId();
  const trigger = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    const other = (e: Event) => {
      if ((e as CustomEvent<string>).detail !== id) {
        setPinned(false);
        setOpen(false);
      }
    };
    document.addEventListener(OPENED, other);
    return () => document.removeEventListener(OPENED, other);
  }, [id]);

  const show = (next: boolean) => {
    if (next) announceTip(id);
    setOpen(next);
  };

  return (
    <Tooltip.Root
      open={open}
      onOpenChange={(next) => {
        if (!pinned) show(next);
      }}
      delayDuration={200}
    >
      <Tooltip.Trigger asChild>
        <button
          ref={trigger}
          type="button"
          aria-label={title}
          className="inline-flex h-4 w-4 items-center justify-center rounded-full text-ink-3 outline-none hover:text-ink-2 focus-visible:ring-2 focus-visible:ring-accent-soft"
          onClick={(e) => {
            e.preventDefault();
            setPinned(!pinned);
            show(!pinned);
          }}
          onBlur={() => {
            setPinned(false);
            setOpen(false);
          }}
          onKeyDown={(e) => {
            if (e.key === "Escape" && open) {
              e.stopPropagation();
              setPinned(false);
              setOpen(false);
            }
          }}
        >
          <CircleHelp size={13} />
        </button>
      </Tooltip.Trigger>
      <Tooltip.Portal>
        <Tooltip.Content
          side={side}
          sideOffset={6}
          className={cn(CONTENT)}
          onPointerDownOutside={(e) => {
            if (trigger.current?.contains(e.target as Node)) e.preventDefault();
            else {
              setPinned(false);
              setOpen(false);
            }
          }}
        >
          <TipBody text={text} title={title} />
        </Tooltip.Content>
      </Tooltip.Portal>
    </Tooltip.Root>
  );
}

// A label followed by its pinnable question-mark tip.
export function LabelWithTip({ children, title, text }: { children: ReactNode; title: string; text: ReactNode }) {
  return (
    <span className="inline-flex items-center gap-1">
      {children}
      <InfoTip title={title} text={text} />
    </span>
  );
}
