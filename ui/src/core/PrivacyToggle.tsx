// Private mode: the root carries data-private and the stylesheet blurs every number.
import { Eye, EyeOff } from "lucide-react";
import { useEffect, useState } from "react";
import { Button } from "../kit/controls";
import { Tip } from "../kit/Tip";
import { readPrivate, writePrivate } from "./storage";

export function applyPrivate(on: boolean): void {
  if (on) document.documentElement.setAttribute("data-private", "");
  else document.documentElement.removeAttribute("data-private");
}

export function PrivacyToggle() {
  const [on, setOn] = useState(readPrivate);
  useEffect(() => applyPrivate(on), [on]);
  const toggle = () => {
    writePrivate(!on);
    setOn(!on);
  };
  return (
    <Tip text={on ? "Цифры скрыты — показать" : "Скрыть цифры на экране"}>
      <Button
        variant="ghost"
        size="icon"
        aria-pressed={on}
        aria-label={on ? "Показать цифры" : "Скрыть цифры"}
        onClick={toggle}
      >
        {on ? <EyeOff size={15} /> : <Eye size={15} />}
      </Button>
    </Tip>
  );
}
