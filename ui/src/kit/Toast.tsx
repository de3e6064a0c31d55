// The bottom notice: one toast at a time, its timer paused while pointed at or focused.
import { X } from "lucide-react";
import { useEffect, useRef, useState, type ReactNode } from "react";
import { cn } from "./cn";

export interface ToastProps {
  text: string;
  detail?: string;
  tone?: "critical" | "neutral";
  action?: { label: string; run: () => void };
  duration: number;
  onDismiss: () => void;
}

export function Toast({ text, detail, tone, action, duration, onDismiss }: ToastProps) {
  const [paused, setPaused] = useState({ hover: false, focus: false });
  const left = useRef(duration);
  const dismiss = useRef(onDismiss);
  dismiss.current = onDismiss;
  const running = !paused.hover && !paused.focus;

  useEffect(() => {
    if (!running) return;
    const started = Date.now();
    const timer = window.setTimeout(() => dismiss.current(), left.current);
    return () => {
      window.clearTimeout(timer);
      left.current = Math.max(0, left.current - (Date.now() - started));
    };
  }, [running]);

  return (
    <div
      role="status"
      className="pointer-events-auto flex max-w-[640px] items-center gap-3 rounded-lg border border-line bg-raised px-4 py-2.5 text-[13px] shadow-lg"
      onMouseEnter={() => setPaused((p) => ({ ...p, hover: true }))}
      onMouseLeave={() => setPaused((p) => ({ ...p, hover: false }))}
      onFocus={() => setPaused((p) => ({ ...p, focus: true }))}
      onBlur={() => setPaused((p) => ({ ...p, focus: false }))}
      onKeyDown={(e) => {
        if (e.key === "Escape") {
          e.stopPropagation();
          onDismiss();
        }
      }}
    >
      <span className="min-w-0">
        <span className={cn("font-medium", tone === "critical" && "text-critical")}>{text}</span>
        {detail ? <span className="text-ink-2"> · {detail}</span> : null}
      </span>
      {action ? (
        <button type="button" className="shrink-0 font-medium text-accent-ink hover:underline" onClick={action.run}>
          {action.label}
        </button>
      ) : null}
      <button
        type="button"
        aria-label="Закрыть уведомление"
        title="Закрыть уведомление"
        className="shrink-0 rounded p-0.5 text-ink-3 hover:bg-hover hover:text-ink"
        onClick={onDismiss}
      >
        <X size={14} />
      </button>
    </div>
  );
}

export function ToastArea({ children }: { children: ReactNode }) {
  return (
    <div
      aria-live="polite"
      aria-atomic="true"
      className="pointer-events-none absolute inset-x-0 bottom-5 z-50 flex justify-center px-4"
    >
      {children}
    </div>
  );
}
