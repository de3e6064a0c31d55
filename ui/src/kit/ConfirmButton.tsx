// Two-click delete: the first click arms, the second runs; leaving disarms.
import { useState } from "react";
import { Button, type ButtonProps } from "./controls";

export function ConfirmButton({
  onConfirm,
  confirm = "Удалить?",
  size,
  variant,
  children,
  onClick,
  ...rest
}: ButtonProps & { onConfirm: () => void; confirm?: string }) {
  const [armed, setArmed] = useState(false);
  return (
    <Button
      {...rest}
      size={armed && size === "icon" ? "sm" : size}
      variant={armed ? "danger" : variant}
      onMouseLeave={() => setArmed(false)}
      onBlur={() => setArmed(false)}
      onClick={(e) => {
        onClick?.(e);
        if (armed) {
          setArmed(false);
          onConfirm();
        } else setArmed(true);
      }}
    >
      {armed ? confirm : children}
    </Button>
  );
}
