// The update button: a check at start and on the menu's request, then download, install and
// restart with the download's progress as a ring.
import { ArrowDown, Download, RefreshCw } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { api, errorText, subscribe } from "../../core/bridge";
import { cn } from "../../kit/cn";
import { Tip } from "../../kit/Tip";
import { progressShare, updateLabel, type UpdateState } from "./releases";

interface Progress {
  downloaded: number;
  total: number | null;
}

function ProgressRing({ share }: { share: number | null }) {
  const r = 7;
  const length = 2 * Math.PI * r;
  const covered = (share ?? 0.25) * length;
  return (
    <span className="relative inline-flex h-[18px] w-[18px] items-center justify-center">
      <svg width={18} height={18} viewBox="0 0 18 18" className={cn(share == null && "motion-safe:animate-spin")}>
        <circle cx={9} cy={9} r={r} fill="none" stroke="currentColor" strokeOpacity={0.2} strokeWidth={2} />
        <circle
          cx={9}
          cy={9}
          r={r}
          fill="none"
          stroke="var(--accent)"
          strokeWidth={2}
          strokeLinecap="round"
          strokeDasharray={`${covered} ${length}`}
          transform="rotate(-90 9 9)"
          className="transition-[stroke-dasharray] duration-150"
        />
      </svg>
      <ArrowDown size={8} className="absolute" />
    </span>
  );
}

export function UpdateButton({ version }: { version: string }) {
  const [state, setState] = useState<UpdateState>({ state: "idle" });
  // The state as the event handlers see it, so a click or an event never acts on a stale one.
  const current = useRef(state);
  const set = useCallback((next: UpdateState) => {
    current.current = next;
    setState(next);
  }, []);

  const check = useCallback(async () => {
    const s = current.current.state;
    if (s === "checking" || s === "installing") return;
    set({ state: "checking" });
    try {
      const update = await api.updateCheck();
      set(update ? { state: "ready", version: update.version } : { state: "idle", note: `Установлена последняя версия — ${version}` });
    } catch (failure) {
      set({ state: "idle", error: errorText(failure) });
    }
  }, [set, version]);

  const install = async (target: string) => {
    set({ state: "installing", version: target, share: null });
    try {
      await api.updateInstall();
    } catch (failure) {
      set({ state: "ready", version: target, error: errorText(failure) });
    }
  };

  useEffect(() => {
    void check();
    return subscribe("check-updates", () => void check());
  }, [check]);

  useEffect(
    () =>
      subscribe("update-progress", (payload) => {
        const s = current.current;
        if (s.state !== "installing") return;
        const p = payload as Progress;
        set({ ...s, share: progressShare(p.downloaded, p.total) });
      }),
    [set],
  );

  const label = updateLabel(state);
  const busy = state.state === "checking" || state.state === "installing";
  const failed = (state.state === "idle" || state.state === "ready") && state.error != null;
  return (
    <>
      <Tip text={label} side="top">
        <button
          type="button"
          aria-label={label}
          aria-busy={busy}
          className={cn(
            "inline-flex h-7 w-7 shrink-0 items-center justify-center rounded-md outline-none hover:bg-hover focus-visible:ring-2 focus-visible:ring-accent-soft",
            failed ? "text-critical" : state.state === "ready" ? "text-accent-ink" : "text-ink-3",
          )}
          onClick={() => {
            if (state.state === "ready") void install(state.version);
            else if (state.state === "idle") void check();
          }}
        >
          {state.state === "installing" ? (
            <ProgressRing share={state.share} />
          ) : state.state === "ready" ? (
            <Download size={14} />
          ) : (
            <RefreshCw size={14} className={cn(state.state === "checking" && "motion-safe:animate-spin")} />
          )}
        </button>
      </Tip>
      <span role="status" className="sr-only">
        {state.state === "checking" ? "" : label}
      </span>
    </>
  );
}
