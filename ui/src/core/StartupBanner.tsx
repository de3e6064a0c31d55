// A database that could not be prepared stays named above every page until restart.
import { api } from "./bridge";
import { useData } from "./hooks";

export function StartupBanner() {
  const { data } = useData(() => api.about(), []);
  if (!data?.startup_error) return null;
  return (
    <div role="alert" className="selectable mx-5 mt-3 rounded-lg border border-critical/40 bg-critical/8 px-4 py-2.5 text-[13px] text-critical">
      База не подготовлена: {data.startup_error}
    </div>
  );
}
