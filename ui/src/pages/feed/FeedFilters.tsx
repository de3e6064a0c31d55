// The feed's filter bar: search, group, account and category.
import { Search, X } from "lucide-react";
import type { FeedFilter } from "../../core/navigation";
import type { AccountView, Directory } from "../../core/types";
import { Input, Select } from "../../kit/controls";
import { Segmented } from "../../kit/Segmented";
import { categoryOptions, chooseCategory, chooseGroup, currentChoice, groupChoices } from "./feed";

export function FeedFilters({
  filter,
  onChange,
  accounts,
  directory,
}: {
  filter: FeedFilter;
  onChange: (filter: FeedFilter) => void;
  accounts: AccountView[];
  directory: Directory | undefined;
}) {
  const choices = groupChoices(filter);
  const choice = currentChoice(filter);
  const text = filter.text ?? "";
  const groups = directory ? categoryOptions(directory.categories, directory.parties) : [];
  const known = groups.some((g) => g.options.some((o) => o.value === filter.category));
  return (
    <div className="mb-4 flex flex-col gap-2.5">
      <div className="flex flex-wrap items-center gap-2">
        <div className="relative w-full @2xl/area:max-w-[320px]">
          <Search size={14} className="pointer-events-none absolute top-1/2 left-2.5 -translate-y-1/2 text-ink-3" />
          <Input
            aria-label="Поиск операций"
            placeholder="Текст, сторона, категория или сумма"
            className="pr-8 pl-8"
            value={text}
            onChange={(e) => onChange({ ...filter, text: e.target.value })}
            onKeyDown={(e) => {
              if (e.key === "Escape" && text) {
                e.preventDefault();
                e.stopPropagation();
                onChange({ ...filter, text: "" });
              }
            }}
          />
          {text ? (
            <button
              type="button"
              aria-label="Очистить поиск"
              title="Очистить поиск"
              className="absolute top-1/2 right-2 -translate-y-1/2 rounded p-0.5 text-ink-3 hover:text-ink"
              onClick={() => onChange({ ...filter, text: "" })}
            >
              <X size={13} />
            </button>
          ) : null}
        </div>
        <Select
          aria-label="Счёт"
          className="w-auto max-w-[260px]"
          value={filter.account ?? ""}
          onChange={(e) => onChange({ ...filter, account: e.target.value || undefined })}
        >
          <option value="">Все счета</option>
          {accounts.map((a) => (
            <option key={a.id} value={a.id}>
              {a.bank_name} · {a.name}
              {a.archived ? " · в архиве" : ""}
            </option>
          ))}
        </Select>
        {choice === "salary" ? null : (
          <Select
            aria-label="Категория"
            className="w-auto max-w-[260px]"
            value={filter.category ?? ""}
            onChange={(e) => onChange(chooseCategory(filter, e.target.value))}
          >
            <option value="">Все категории</option>
            {filter.category && !known ? <option value={filter.category}>{filter.category}</option> : null}
            {groups.map((g) => (
              <optgroup key={g.label} label={g.label}>
                {g.options.map((o) => (
                  <option key={o.value} value={o.value}>
                    {o.label}
                  </option>
                ))}
              </optgroup>
            ))}
          </Select>
        )}
      </div>
      <Segmented
        label="Группа операций"
        value={choice}
        items={choices}
        onChange={(value) => onChange(chooseGroup(filter, choices.find((c) => c.value === value)!))}
      />
    </div>
  );
}
