// A dashed zone that takes dropped or chosen files; a busy zone takes nothing.
import { Upload } from "lucide-react";
import { useRef, useState, type ReactNode } from "react";
import { cn } from "./cn";
import { Button } from "./controls";

export function DropZone({
  accept,
  onFiles,
  busy,
  title,
  hint,
  action = "Выбрать файлы",
}: {
  accept?: string;
  onFiles: (files: File[]) => void;
  busy?: boolean;
  title: ReactNode;
  hint?: ReactNode;
  action?: string;
}) {
  const input = useRef<HTMLInputElement>(null);
  const [over, setOver] = useState(false);
  const choose = () => {
    if (!busy) input.current?.click();
  };
  return (
    <div
      className={cn(
        "flex flex-col items-center gap-2 rounded-xl border border-dashed border-line px-6 py-8 text-center transition-colors",
        over && "border-accent bg-accent-soft",
        busy && "opacity-60",
      )}
      onClick={choose}
      onDragOver={(e) => {
        e.preventDefault();
        setOver(true);
      }}
      onDragLeave={() => setOver(false)}
      onDrop={(e) => {
        e.preventDefault();
        setOver(false);
        const files = Array.from(e.dataTransfer.files);
        if (!busy && files.length > 0) onFiles(files);
      }}
    >
      <Upload size={20} className="text-ink-3" />
      <div className="text-[13px] font-medium">{title}</div>
      {hint ? <div className="text-[12px] text-ink-3">{hint}</div> : null}
      <Button
        size="sm"
        disabled={busy}
        onClick={(e) => {
          e.stopPropagation();
          choose();
        }}
      >
        {action}
      </Button>
      <input
        ref={input}
        type="file"
        multiple
        accept={accept}
        className="hidden"
        onChange={(e) => {
          const files = Array.from(e.target.files ?? []);
          e.target.value = "";
          if (files.length > 0) onFiles(files);
        }}
      />
    </div>
  );
}
