// The modal dialog frame: focus goes to an element marked data-autofocus, else the first field.
import * as Dialog from "@radix-ui/react-dialog";
import { X } from "lucide-react";
import { useRef, type ReactNode } from "react";
import { Button } from "./controls";

const FIELDS = "input:not([disabled]), textarea:not([disabled]), select:not([disabled])";

export function DialogShell({
  open,
  onOpenChange,
  title,
  description,
  children,
}: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  title: ReactNode;
  description?: ReactNode;
  children: ReactNode;
}) {
  const content = useRef<HTMLDivElement>(null);
  return (
    <Dialog.Root open={open} onOpenChange={onOpenChange}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-40 bg-black/30" />
        <Dialog.Content
          ref={content}
          aria-describedby={undefined}
          className="fixed top-1/2 left-1/2 z-40 flex max-h-[90vh] w-[420px] max-w-[calc(100vw-2rem)] -translate-x-1/2 -translate-y-1/2 flex-col rounded-xl border border-line bg-raised shadow-2xl outline-none"
          onOpenAutoFocus={(e) => {
            const root = content.current;
            if (!root) return;
            e.preventDefault();
            const target =
              root.querySelector<HTMLElement>("[data-autofocus]") ?? root.querySelector<HTMLElement>(FIELDS) ?? root;
            target.focus();
          }}
        >
          <div className="flex items-start justify-between gap-3 px-5 pt-4 pb-2">
            <div className="min-w-0">
              <Dialog.Title className="text-[15px] font-semibold">{title}</Dialog.Title>
              {description ? (
                <Dialog.Description className="mt-0.5 text-[12px] text-ink-3">{description}</Dialog.Description>
              ) : null}
            </div>
            <Dialog.Close asChild>
              <Button variant="ghost" size="icon" aria-label="Закрыть" title="Закрыть">
                <X size={15} />
              </Button>
            </Dialog.Close>
          </div>
          <div className="min-h-0 overflow-y-auto px-5 pb-5">{children}</div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

// The error of a dialog's last action and its buttons: a ghost "Отмена" (when given) and the rest.
export function DialogFooter({ error, onCancel, children }: { error?: string | null; onCancel?: () => void; children: ReactNode }) {
  return (
    <>
      {error ? <div className="text-[12px] text-critical">{error}</div> : null}
      <div className="flex justify-end gap-2">
        {onCancel ? (
          <Button variant="ghost" onClick={onCancel}>
            Отмена
          </Button>
        ) : null}
        {children}
      </div>
    </>
  );
}
