// What a rule or a name would change: the category effect and the mark preview.
import type { ReactNode } from "react";
import { dottedDate, formatMoney } from "../core/format";
import type { CategoryEffect, MarkPreview } from "../core/types";
import { errorText } from "../core/bridge";
import { cn } from "../kit/cn";
import { InfoTip } from "../kit/Tip";
import { effectLine, manualNote } from "./kinds";

const RULE_LIMITS =
  "Категория выбирается по порядку: ручной выбор у операции → категория стороны (Работодатель → «Зарплата») → правило. Поэтому правило не меняет операции с ручным выбором и со стороной, у которой своя категория, а также операции другого направления: правило траты не трогает поступления.";

export function CategoryEffectView({
  effect,
  category,
  stale,
  rule = true,
}: {
  effect: CategoryEffect;
  category: string;
  stale?: boolean;
  rule?: boolean;
}) {
  const more = effect.affected - effect.changes.length;
  return (
    <div className={cn("flex flex-col gap-2 text-[12px]", stale && "opacity-60")} data-effect="">
      <div className="flex items-center gap-1 font-medium">
        {effectLine(effect.affected)}
        {rule ? <InfoTip title="Что правило не меняет" text={RULE_LIMITS} /> : null}
      </div>
      {effect.changes.length ? (
        <div className="flex flex-col rounded-md border border-line">
          {effect.changes.map((c, i) => (
            <div key={i} className="flex items-start gap-2 border-b border-line-soft px-2.5 py-1.5 last:border-b-0">
              <span className="num shrink-0 text-ink-3">{dottedDate(c.date)}</span>
              <span className="min-w-0 flex-1">
                <span className="block truncate" title={c.description}>
                  {c.description}
                  <span className="text-ink-3"> · {c.account_name}</span>
                </span>
                <span className="block text-ink-3">
                  {c.from} → {category}
                </span>
              </span>
              <span className="num shrink-0">{formatMoney(c.amount, c.currency)}</span>
            </div>
          ))}
          {more > 0 ? <div className="px-2.5 py-1.5 text-ink-3">и ещё {more}</div> : null}
        </div>
      ) : null}
      {effect.manual > 0 ? <div className="text-ink-2">{manualNote(effect.manual)}</div> : null}
    </div>
  );
}

export function MarkPreviewView({
  preview,
  error,
  label,
  stale,
  gainText = (name, gain) => `Сторону «${name}» получат операций: ${gain}`,
  children,
}: {
  preview: MarkPreview | null;
  error: unknown;
  label: string;
  stale?: boolean;
  gainText?: (label: string, gain: number) => string;
  children?: ReactNode;
}) {
  if (error != null && error !== false) return <div className="text-[12px] text-critical">{errorText(error)}</div>;
  if (!preview) return null;
  return (
    <div className={cn("flex flex-col gap-1.5 rounded-md bg-sunken px-2.5 py-2 text-[12px]", stale && "opacity-60")}>
      <div>
        {preview.gain > 0 ? gainText(label, preview.gain) : "Правило не находит новых операций"}
        {preview.already > 0 ? <span className="text-ink-3"> · уже с этим названием: {preview.already}</span> : null}
      </div>
      {preview.samples.map((s) => (
        <div key={s.id} className="flex items-center gap-2">
          <span className="num w-[68px] shrink-0 text-ink-3">{dottedDate(s.date)}</span>
          <span className="min-w-0 flex-1 truncate">{s.title}</span>
          <span className="num shrink-0">{formatMoney(s.amount, s.currency, { sign: true })}</span>
        </div>
      ))}
      {preview.taken.map((t) => (
        <div key={t.label} className="text-warning">
          Ещё {t.count} совпали, но их узнаёт «{t.label}» — его правило длиннее.
        </div>
      ))}
      {children}
    </div>
  );
}
