// A preview asked 300 ms after its inputs last changed; older answers are dropped, and the shown
// answer is stale while the inputs differ from what it was asked for.
import { useEffect, useRef, useState } from "react";

export interface PreviewState<T> {
  data: T | null;
  error: unknown;
  stale: boolean;
}

export function usePreview<T>(key: string | null, ask: () => Promise<T>, delay = 300): PreviewState<T> {
  const [state, setState] = useState<{ data: T | null; error: unknown; for: string | null }>({
    data: null,
    error: null,
    for: null,
  });
  const run = useRef(0);
  const askRef = useRef(ask);
  askRef.current = ask;

  useEffect(() => {
    const id = ++run.current;
    if (key == null) {
      setState({ data: null, error: null, for: null });
      return;
    }
    const timer = window.setTimeout(() => {
      askRef.current().then(
        (data) => id === run.current && setState({ data, error: null, for: key }),
        (error) => id === run.current && setState({ data: null, error: error ?? "", for: key }),
      );
    }, delay);
    return () => window.clearTimeout(timer);
  }, [key, delay]);

  return { data: state.data, error: state.error, stale: state.for !== key };
}
