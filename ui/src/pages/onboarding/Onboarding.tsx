// The first-run guide takes this place once its steps are built; until then the overview
// keeps its header and the condition that shows the guide.
import type { AccountView } from "../../core/types";

export interface OnboardingProps {
  accounts: AccountView[];
  today: string;
  changed: () => void;
  done: () => void;
}

export function Onboarding(_: OnboardingProps) {
  return null;
}
