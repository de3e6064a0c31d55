// A plain table of plan lines whose headers may carry a tooltip.
import type { ReactNode } from "react";
import { cn } from "../../kit/cn";
import { Tip } from "../../kit/Tip";

export interface Column {
  title: ReactNode;
  tip?: string;
  tipTitle?: string;
  right?: boolean;
}

export function PlanTable({ columns, children }: { columns: Column[]; children: ReactNode }) {
  return (
    <div className="overflow-x-auto">
      <table className="w-full text-[13px]">
        <thead>
          <tr className="text-left text-[12px] text-ink-3">
            {columns.map((c, i) => {
              const title = c.tip ? (
                <Tip title={c.tipTitle} text={c.tip}>
                  <span tabIndex={0} className="underline decoration-dotted underline-offset-2">
                    {c.title}
                  </span>
                </Tip>
              ) : (
                c.title
              );
              return (
                <th key={i} className={cn("py-1.5 pr-3 font-medium last:pr-0", c.right && "text-right")}>
                  {title}
                </th>
              );
            })}
          </tr>
        </thead>
        <tbody>{children}</tbody>
      </table>
    </div>
  );
}

export function Cell({ right, className, children }: { right?: boolean; className?: string; children?: ReactNode }) {
  return <td className={cn("py-1.5 pr-3 align-top last:pr-0", right && "num text-right", className)}>{children}</td>;
}
