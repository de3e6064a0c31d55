// A category select grouped by kind, own transfers apart, with an optional "new category" entry.
import type { CategoryView } from "../core/types";
import { Select } from "../kit/controls";
import { KINDS } from "./kinds";

const NEW = "__new";

export function CategorySelect({
  categories,
  value,
  onChange,
  onCreate,
  empty,
  label = "Категория",
  className,
}: {
  categories: CategoryView[];
  value: number | null;
  onChange: (id: number | null) => void;
  onCreate?: () => void;
  empty?: string;
  label?: string;
  className?: string;
}) {
  const own = categories.filter((c) => c.code === "own");
  return (
    <Select
      aria-label={label}
      className={className}
      value={value == null ? "" : String(value)}
      onChange={(e) => {
        if (e.target.value === NEW) onCreate?.();
        else onChange(e.target.value ? Number(e.target.value) : null);
      }}
    >
      {empty != null ? <option value="">{empty}</option> : null}
      {KINDS.map(({ kind, label: kindLabel }) => {
        const list = categories.filter((c) => c.kind === kind && c.code !== "own");
        return list.length ? (
          <optgroup key={kind} label={kindLabel}>
            {list.map((c) => (
              <option key={c.id} value={c.id}>
                {c.name}
              </option>
            ))}
          </optgroup>
        ) : null;
      })}
      {own.length ? (
        <optgroup label="Свой перевод — не трата и не доход">
          {own.map((c) => (
            <option key={c.id} value={c.id}>
              {c.name}
            </option>
          ))}
        </optgroup>
      ) : null}
      {onCreate ? <option value={NEW}>+ Новая категория…</option> : null}
    </Select>
  );
}
