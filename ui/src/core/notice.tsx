// One bottom notice at a time; an undoable notice runs its undo and reports how it went.
import { createContext, useCallback, useContext, useMemo, useState, type ReactNode } from "react";
import { Toast, ToastArea } from "../kit/Toast";
import { useBooks } from "./books";
import { errorText } from "./bridge";

export interface Notice {
  text: string;
  detail?: string;
  tone?: "critical" | "neutral";
  undo?: () => Promise<unknown>;
}

interface Notices {
  notify: (notice: Notice) => void;
}

const NoticeContext = createContext<Notices | null>(null);

function duration(notice: Notice): number {
  if (notice.undo) return 8000;
  return notice.tone === "critical" ? 10000 : 5000;
}

export function NoticeProvider({ children }: { children: ReactNode }) {
  const { changed } = useBooks();
  const [current, setCurrent] = useState<{ notice: Notice; key: number } | null>(null);
  const notify = useCallback((notice: Notice) => setCurrent((c) => ({ notice, key: (c?.key ?? 0) + 1 })), []);
  const dismiss = useCallback(() => setCurrent(null), []);

  const undo = useCallback(
    async (action: () => Promise<unknown>) => {
      setCurrent(null);
      try {
        await action();
        notify({ text: "Отменено" });
      } catch (failure) {
        notify({ text: "Не отменено", detail: errorText(failure), tone: "critical" });
      }
      changed();
    },
    [changed, notify],
  );

  const value = useMemo(() => ({ notify }), [notify]);
  const notice = current?.notice;
  return (
    <NoticeContext.Provider value={value}>
      {children}
      <ToastArea>
        {notice ? (
          <Toast
            key={current.key}
            text={notice.text}
            detail={notice.detail}
            tone={notice.tone}
            duration={duration(notice)}
            action={notice.undo ? { label: "Отменить", run: () => void undo(notice.undo!) } : undefined}
            onDismiss={dismiss}
          />
        ) : null}
      </ToastArea>
    </NoticeContext.Provider>
  );
}

export function useNotice(): Notices {
  const value = useContext(NoticeContext);
  if (!value) throw new Error("NoticeProvider не подключён");
  return value;
}
