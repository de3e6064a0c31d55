// Horizontal bars of named values; each row picks its key.
import { groupDigits } from "../../core/format";
import { EmptyNote } from "../layout";
import { Tip, titleWhenCut } from "../Tip";

export interface BarItem {
  key: string;
  label: string;
  value: number;
  display: string;
  hint?: string;
}

export function shareText(value: number, total: number): string {
  const share = total > 0 ? (value / total) * 100 : 0;
  return groupDigits(share.toFixed(1)).replace(".", ",");
}

export function BarList({
  items,
  onPick,
  empty = "Нет данных",
}: {
  items: BarItem[];
  onPick?: (key: string) => void;
  empty?: string;
}) {
  const largest = Math.max(0, ...items.map((i) => i.value));
  if (items.length === 0 || !(largest > 0)) return <EmptyNote>{empty}</EmptyNote>;
  const sum = items.reduce((s, i) => s + i.value, 0);
  return (
    <div className="flex flex-col gap-0.5">
      {items.map((item) => {
        const share = Math.max(0, item.value) / largest;
        return (
          <Tip
            key={item.key}
            side="left"
            text={item.hint ?? `${item.label}: ${item.display}, ${shareText(item.value, sum)} %`}
          >
            <button
              type="button"
              className="flex h-7 w-full items-center gap-3 rounded-md px-1.5 text-left outline-none hover:bg-hover focus-visible:ring-2 focus-visible:ring-accent-soft"
              onClick={() => onPick?.(item.key)}
            >
              <span className="w-[150px] min-w-[72px] shrink truncate text-[13px]" onPointerEnter={titleWhenCut(item.label)}>
                {item.label}
              </span>
              <span className="flex min-w-0 flex-1 items-center gap-2">
                <span
                  className="h-2 rounded-full bg-accent"
                  style={{ width: `max(2px, calc(${share * 100}% - ${share * 92}px))` }}
                />
                <span className="num shrink-0 text-[12px] text-ink-2">{item.display}</span>
              </span>
            </button>
          </Tip>
        );
      })}
    </div>
  );
}
