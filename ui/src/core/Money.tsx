// A money text drawn as one tabular, unbreakable number with a quieter fraction and symbol.
import { cn } from "../kit/cn";
import { formatMoney, type MoneyOptions } from "./format";

export interface MoneyProps extends MoneyOptions {
  amount: string;
  currency?: string;
  approx?: boolean;
  fracClass?: string;
  className?: string;
}

export function Money({ amount, currency = "RUB", whole, sign, bare, approx, fracClass, className }: MoneyProps) {
  const text = formatMoney(amount, currency, { whole, sign, bare });
  const cut = text.search(/,|\u00a0[^\d]/);
  const main = cut < 0 ? text : text.slice(0, cut);
  const rest = cut < 0 ? "" : text.slice(cut);
  return (
    <span className={cn("num whitespace-nowrap", className)}>
      {approx ? <span className="text-ink-3">≈{"\u00a0"}</span> : null}
      {main}
      {rest ? <span className={fracClass ?? "text-ink-3"}>{rest}</span> : null}
    </span>
  );
}
