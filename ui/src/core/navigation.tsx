// The current screen and its parameters; every navigation counts a visit, also to the same route.
import { createContext, useCallback, useContext, useMemo, useState, type ReactNode } from "react";

export interface FeedFilter {
  text?: string;
  account?: string;
  group?: string;
  category?: string;
  code?: string;
  notCode?: string;
}

export interface Gap {
  account: string;
  from: string;
  to: string;
}

export type Route =
  | { page: "overview" }
  | { page: "feed"; filter?: FeedFilter }
  | { page: "analytics" }
  | { page: "distribution" }
  | { page: "account"; id: string }
  | { page: "statements"; bank?: string }
  | { page: "completeness"; gap?: Gap }
  | { page: "invest" }
  | { page: "tax" }
  | { page: "directory"; party?: number };

export type PageName = Route["page"];

interface Navigation {
  route: Route;
  visit: number;
  navigate: (route: Route) => void;
}

const NavigationContext = createContext<Navigation | null>(null);

export function NavigationProvider({ children }: { children: ReactNode }) {
  const [state, setState] = useState<{ route: Route; visit: number }>({ route: { page: "overview" }, visit: 0 });
  const navigate = useCallback((route: Route) => setState((s) => ({ route, visit: s.visit + 1 })), []);
  const value = useMemo(() => ({ ...state, navigate }), [state, navigate]);
  return <NavigationContext.Provider value={value}>{children}</NavigationContext.Provider>;
}

export function useNavigation(): Navigation {
  const value = useContext(NavigationContext);
  if (!value) throw new Error("NavigationProvider не подключён");
  return value;
}
