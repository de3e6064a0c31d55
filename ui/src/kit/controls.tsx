// Buttons, badges and form controls of every page.
import { forwardRef, useId, type ButtonHTMLAttributes, type InputHTMLAttributes, type ReactElement, type ReactNode, type SelectHTMLAttributes, cloneElement, isValidElement } from "react";
import { cn } from "./cn";
import { InfoTip, titleWhenCut } from "./Tip";

type Variant = "primary" | "secondary" | "ghost" | "danger";
type Size = "sm" | "md" | "icon";

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  variant?: Variant;
  size?: Size;
}

const VARIANTS: Record<Variant, string> = {
  primary: "bg-accent text-white hover:brightness-110",
  secondary: "bg-raised border border-line text-ink hover:bg-hover",
  ghost: "text-ink-2 hover:bg-hover hover:text-ink",
  danger: "bg-critical text-white hover:brightness-110",
};

const SIZES: Record<Size, string> = {
  sm: "h-7 px-2.5 text-[12px] gap-1.5",
  md: "h-8 px-3 text-[13px] gap-2",
  icon: "h-7 w-7 justify-center",
};

export const Button = forwardRef<HTMLButtonElement, ButtonProps>(function Button(
  { variant = "secondary", size = "md", className, type = "button", ...rest },
  ref,
) {
  return (
    <button
      ref={ref}
      type={type}
      className={cn(
        "inline-flex shrink-0 items-center rounded-md font-medium whitespace-nowrap outline-none transition-colors",
        "focus-visible:ring-2 focus-visible:ring-accent-soft disabled:pointer-events-none disabled:opacity-45",
        VARIANTS[variant],
        SIZES[size],
        className,
      )}
      {...rest}
    />
  );
});
Button.displayName = "Button";

export const LinkButton = forwardRef<HTMLButtonElement, ButtonHTMLAttributes<HTMLButtonElement>>(function LinkButton(
  { className, type = "button", ...rest },
  ref,
) {
  return (
    <button
      ref={ref}
      type={type}
      className={cn("text-left text-accent-ink outline-none hover:underline focus-visible:underline disabled:opacity-45", className)}
      {...rest}
    />
  );
});
LinkButton.displayName = "LinkButton";

export type Tone = "neutral" | "accent" | "warning" | "critical" | "good";

const BADGE_TONES: Record<Tone, string> = {
  neutral: "bg-sunken text-ink-2",
  accent: "bg-accent-soft text-accent-ink",
  good: "bg-good/14 text-good",
  warning: "bg-warning-mark/18 text-warning",
  critical: "bg-critical/14 text-critical",
};

// The plain text of children that are only strings and numbers, else nothing.
function plainText(children: ReactNode): string | undefined {
  const parts = [children].flat();
  return parts.every((p) => typeof p === "string" || typeof p === "number") ? parts.join("") : undefined;
}

// A badge may carry a name from the data: it ends in an ellipsis at its box's width.
export function Badge({ tone = "neutral", className, children }: { tone?: Tone; className?: string; children: ReactNode }) {
  const text = plainText(children);
  return (
    <span
      className={cn(
        "inline-flex max-w-full items-center rounded px-1.5 py-px text-[11px] font-medium whitespace-nowrap",
        BADGE_TONES[tone],
        className,
      )}
    >
      <span className="min-w-0 truncate" onPointerEnter={text ? titleWhenCut(text) : undefined}>
        {children}
      </span>
    </span>
  );
}
Badge.displayName = "Badge";

const FIELD =
  "h-8 w-full rounded-md border border-line bg-raised px-2.5 text-[13px] text-ink outline-none placeholder:text-ink-3 focus:border-accent focus:ring-2 focus:ring-accent-soft disabled:opacity-45";

export const Input = forwardRef<HTMLInputElement, InputHTMLAttributes<HTMLInputElement>>(function Input(
  { className, ...rest },
  ref,
) {
  return <input ref={ref} className={cn(FIELD, className)} {...rest} />;
});
Input.displayName = "Input";

export const Select = forwardRef<HTMLSelectElement, SelectHTMLAttributes<HTMLSelectElement>>(function Select(
  { className, ...rest },
  ref,
) {
  return <select ref={ref} className={cn(FIELD, "pr-7", className)} {...rest} />;
});

export function Field({ text, hint, children }: { text: ReactNode; hint?: string; children: ReactElement<{ id?: string }> }) {
  const generated = useId();
  const id = (isValidElement(children) && children.props.id) || generated;
  return (
    <div className="flex flex-col gap-1">
      <span className="flex items-center gap-1 text-[12px] font-medium text-ink-2">
        <label htmlFor={id}>{text}</label>
        {hint ? <InfoTip title={typeof text === "string" ? text : "Пояснение"} text={hint} /> : null}
      </span>
      {cloneElement(children, { id })}
    </div>
  );
}
