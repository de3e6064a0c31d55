// The period's categories as bars; a category that lowers the total is a row of its own.
import { formatMoney, kopecks } from "../../core/format";
import { useNavigation } from "../../core/navigation";
import type { Category } from "../../core/types";
import { BarList } from "../../kit/charts/BarList";
import { Card, CardHeader } from "../../kit/layout";
import { categoryLabel } from "./overview";

export function CategoryCard({ title, categories, group }: { title: string; categories: Category[]; group: string }) {
  const { navigate } = useNavigation();
  const open = (name: string) => navigate({ page: "feed", filter: { group, category: name } });
  const positive = categories.filter((c) => kopecks(c.rub) > 0n);
  const negative = categories.filter((c) => kopecks(c.rub) < 0n);
  return (
    <Card className="flex flex-col gap-2 p-4" data-card={group}>
      <CardHeader title={title} />
      <BarList
        empty="Нет операций за период"
        onPick={open}
        items={positive.map((c) => ({
          key: c.name,
          label: categoryLabel(c),
          value: Number(c.rub),
          display: formatMoney(c.rub, "RUB", { whole: true }),
        }))}
      />
      {negative.map((c) => (
        <button
          key={c.name}
          type="button"
          className="flex items-center justify-between gap-3 rounded-md px-1.5 py-1 text-left text-[13px] hover:bg-hover"
          onClick={() => open(c.name)}
        >
          <span className="min-w-0 truncate">{categoryLabel(c)} — уменьшает итог</span>
          <span className="num shrink-0 text-[12px] text-ink-2">{formatMoney(c.rub, "RUB", { whole: true })}</span>
        </button>
      ))}
    </Card>
  );
}
