// The detail panel at the right with its resize handle, its definition rows and change lines.
import { ArrowRight, X } from "lucide-react";
import { useEffect, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import { useStoredWidth, type WidthLimits } from "../core/storage";
import { cn } from "./cn";
import { Button } from "./controls";
import { InfoTip } from "./Tip";

export function ResizeHandle({
  edge,
  width,
  limits,
  onWidth,
}: {
  edge: "left" | "right";
  width: number;
  limits: WidthLimits;
  onWidth: (width: number) => void;
}) {
  const [dragging, setDragging] = useState(false);
  const start = useRef({ x: 0, width: 0 });

  useEffect(() => {
    if (!dragging) return;
    const root = document.documentElement;
    const cursor = root.style.cursor;
    const select = root.style.userSelect;
    root.style.cursor = "col-resize";
    root.style.userSelect = "none";
    return () => {
      root.style.cursor = cursor;
      root.style.userSelect = select;
    };
  }, [dragging]);

  const onKey = (e: KeyboardEvent) => {
    const step = e.shiftKey ? 64 : 16;
    if (e.key === "ArrowRight") onWidth(width + step);
    else if (e.key === "ArrowLeft") onWidth(width - step);
    else return;
    e.preventDefault();
  };

  return (
    <div
      role="separator"
      aria-orientation="vertical"
      aria-label="Ширина панели"
      aria-valuenow={width}
      aria-valuemin={limits.min}
      aria-valuemax={limits.max}
      tabIndex={0}
      title="Потяните, чтобы изменить ширину; двойной щелчок — по умолчанию"
      className={cn(
        "group absolute top-0 bottom-0 z-20 flex w-2 cursor-col-resize justify-center outline-none",
        edge === "right" ? "-right-1" : "-left-1",
      )}
      onPointerDown={(e) => {
        if (e.button !== 0) return;
        e.currentTarget.setPointerCapture(e.pointerId);
        start.current = { x: e.clientX, width };
        setDragging(true);
      }}
      onPointerMove={(e) => {
        if (!dragging) return;
        const moved = e.clientX - start.current.x;
        onWidth(start.current.width + (edge === "right" ? moved : -moved));
      }}
      onPointerUp={() => setDragging(false)}
      onPointerCancel={() => setDragging(false)}
      onDoubleClick={() => onWidth(limits.initial)}
      onKeyDown={onKey}
    >
      <span
        className={cn(
          "h-full w-0.5 bg-transparent group-hover:bg-accent/50 group-focus-visible:bg-accent/50",
          dragging && "bg-accent group-hover:bg-accent",
        )}
      />
    </div>
  );
}

const PANEL_LIMITS: WidthLimits = { initial: 340, min: 300, max: 720 };

function editable(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  return (
    target.isContentEditable ||
    target instanceof HTMLTextAreaElement ||
    target instanceof HTMLSelectElement ||
    (target instanceof HTMLInputElement && !["button", "checkbox", "radio", "submit", "reset"].includes(target.type))
  );
}

export function SidePanel({
  badge,
  onClose,
  header,
  children,
}: {
  badge?: ReactNode;
  onClose: () => void;
  header?: ReactNode;
  children: ReactNode;
}) {
  const [width, setWidth] = useStoredWidth("side-panel", PANEL_LIMITS);
  const panel = useRef<HTMLElement>(null);

  useEffect(() => {
    const element = panel.current;
    if (element && getComputedStyle(element).position === "absolute") element.focus({ preventScroll: true });
  }, []);

  return (
    <>
      <div
        aria-hidden="true"
        className="absolute inset-0 z-20 bg-black/30 @3xl/area:hidden"
        onClick={onClose}
      />
      <aside
        ref={panel}
        tabIndex={-1}
        className="absolute top-0 right-0 bottom-0 z-30 flex max-w-[calc(100%-3rem)] shrink-0 flex-col border-l border-line bg-raised shadow-2xl outline-none @3xl/area:relative @3xl/area:z-auto @3xl/area:max-w-none @3xl/area:shadow-none"
        style={{ width }}
        onKeyDown={(e) => {
          if (e.key !== "Escape" || e.defaultPrevented || editable(e.target)) return;
          e.preventDefault();
          onClose();
        }}
      >
        <ResizeHandle edge="left" width={width} limits={PANEL_LIMITS} onWidth={setWidth} />
        <div className="flex items-center justify-between gap-2 px-4 pt-3 pb-2">
          <div className="flex min-w-0 flex-wrap items-center gap-1.5">{badge}</div>
          <Button variant="ghost" size="icon" aria-label="Закрыть" title="Закрыть" onClick={onClose}>
            <X size={15} />
          </Button>
        </div>
        {header ? <div className="px-4 pb-3">{header}</div> : null}
        <dl className="min-h-0 flex-1 overflow-y-auto border-t border-line-soft px-4 py-2">{children}</dl>
      </aside>
    </>
  );
}

export function PanelRow({ label, hint, children }: { label: string; hint?: string; children: ReactNode }) {
  return (
    <div className="flex gap-3 border-b border-line-soft py-2 last:border-b-0">
      <dt className="flex w-[110px] shrink-0 items-start gap-1 text-[12px] text-ink-3">
        {label}
        {hint ? <InfoTip title={label} text={hint} /> : null}
      </dt>
      <dd className="selectable min-w-0 flex-1 text-[13px] break-words [overflow-wrap:anywhere]">{children}</dd>
    </div>
  );
}

export function ChangeLine({ what, from, to }: { what: ReactNode; from: ReactNode; to: ReactNode }) {
  return (
    <div className="flex flex-wrap items-center gap-1.5 rounded-md bg-sunken px-2.5 py-1.5 text-[12px]">
      <span className="text-ink-2">{what}:</span>
      <span className="text-ink-3 line-through">{from}</span>
      <ArrowRight size={12} aria-label="станет" className="text-ink-3" />
      <span className="font-medium">{to}</span>
    </div>
  );
}

// Back to the row the panel came from: focused without scrolling, then brought into view.
export function focusRow(rowId: string | number): void {
  requestAnimationFrame(() => {
    const row = document.querySelector<HTMLElement>(`[data-row-id="${CSS.escape(String(rowId))}"]`);
    if (!row) return;
    row.focus({ preventScroll: true });
    row.scrollIntoView({ block: "nearest" });
  });
}
