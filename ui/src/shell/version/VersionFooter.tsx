// The bottom of the sidebar: the running version with the release history, and in a released
// build the update button and what changed since the previous run.
import { History } from "lucide-react";
import { useState } from "react";
import { api } from "../../core/bridge";
import { useData } from "../../core/hooks";
import { cn } from "../../kit/cn";
import { Badge } from "../../kit/controls";
import { Tip } from "../../kit/Tip";
import { ChangelogDialog, WhatsNewDialog } from "./ReleaseDialogs";
import { UpdateButton } from "./UpdateButton";

export function VersionFooter({ compact }: { compact: boolean }) {
  const { data: about } = useData(() => api.about(), []);
  const [history, setHistory] = useState(false);
  if (!about) return null;
  const label = `Ворнелок ${about.version}${about.dev ? " · разработка" : ""}`;
  const open = () => setHistory(true);
  return (
    <div className={cn("flex items-center gap-1 px-2 py-1.5", compact ? "flex-col" : "justify-between")}>
      {compact ? (
        <Tip title={label} text={`История изменений. Данные: ${about.data_dir}`} side="right">
          <button
            type="button"
            aria-label={`${label}: история изменений`}
            className="inline-flex h-7 w-7 items-center justify-center rounded-md text-ink-3 outline-none hover:bg-hover hover:text-ink focus-visible:ring-2 focus-visible:ring-accent-soft"
            onClick={open}
          >
            <History size={14} />
          </button>
        </Tip>
      ) : (
        <Tip text={`Данные: ${about.data_dir}`} side="right">
          <button
            type="button"
            className="inline-flex min-w-0 items-center gap-1.5 rounded px-1 text-[11px] text-ink-3 outline-none hover:text-ink focus-visible:ring-2 focus-visible:ring-accent-soft"
            onClick={open}
          >
            Ворнелок {about.version}
            {about.dev ? <Badge>разработка</Badge> : null}
          </button>
        </Tip>
      )}
      {about.dev ? null : (
        <>
          <UpdateButton version={about.version} />
          <WhatsNewDialog previous={about.previous_version} current={about.version} onHistory={open} />
        </>
      )}
      <ChangelogDialog open={history} onOpenChange={setHistory} current={about.version} />
    </div>
  );
}
