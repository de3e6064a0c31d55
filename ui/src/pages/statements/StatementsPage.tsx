// "Выписки": PDF import, web-bank sessions, the latest imports and the coverage by month.
import { ChevronRight } from "lucide-react";
import { useState } from "react";
import { useBooks } from "../../core/books";
import { api } from "../../core/bridge";
import { dottedDate, plural } from "../../core/format";
import { useData } from "../../core/hooks";
import { useNavigation } from "../../core/navigation";
import type { AccountView } from "../../core/types";
import { cn } from "../../kit/cn";
import { Badge, Button, LinkButton } from "../../kit/controls";
import { Card, CardHeader, EmptyNote, ErrorBox, Loading, PageBody, PageHeader } from "../../kit/layout";
import { AccountsCoverage } from "../account/AccountCoverage";
import { PdfImport } from "./PdfImport";
import { importedText, latestImports } from "./replies";
import { WebBanks } from "./WebBanks";

export function DocumentGuide() {
  const { data } = useData(() => api.about(), []);
  const [open, setOpen] = useState(false);
  if (!data) return null;
  return (
    <div className="flex flex-col gap-2">
      <button type="button" aria-expanded={open} className="flex items-center gap-1 text-[12px] text-ink-2 hover:text-ink" onClick={() => setOpen(!open)}>
        <ChevronRight size={12} className={cn("transition-transform", open && "rotate-90")} />
        Какой документ заказать в вашем банке
      </button>
      {open ? (
        <table className="text-[12px]">
          <tbody>
            {data.banks.map((b) => (
              <tr key={b.id} className="border-t border-line-soft">
                <td className="py-1 pr-4 font-medium">{b.name}</td>
                <td className="py-1 text-ink-2">{b.document}</td>
              </tr>
            ))}
          </tbody>
        </table>
      ) : null}
    </div>
  );
}

function BankHint({ bank }: { bank: string }) {
  const about = useData(() => api.about(), []);
  const banks = useData(() => api.banks(), []);
  const doc = about.data?.banks.find((b) => b.id === bank);
  if (!doc || (!banks.data && !banks.error)) return null;
  const web = (banks.data ?? []).some((b) => b.id === bank);
  return (
    <Card className="mb-4 p-4 text-[13px]">
      Выписка счёта в {doc.name}.{" "}
      {web
        ? "Войдите в банк ниже: выписки ваших счетов загрузятся, а новые счета найдутся сами."
        : `Закажите в банке — ${doc.document} — за нужные дни и перетащите PDF ниже. Если счёта ещё нет, Ворнелок предложит его завести.`}
    </Card>
  );
}

function LatestImports({ accounts, onPick }: { accounts: AccountView[]; onPick: (id: string) => void }) {
  const [all, setAll] = useState(false);
  const rows = latestImports(accounts);
  if (rows.length === 0) return <EmptyNote>Выписок ещё нет — загрузите PDF выше</EmptyNote>;
  const shown = all ? rows : rows.slice(0, 5);
  return (
    <div className="flex flex-col gap-2">
      <table className="w-full text-[13px]">
        <thead>
          <tr className="text-left text-[12px] text-ink-3">
            <th className="py-1.5 font-medium">Файл</th>
            <th className="py-1.5 font-medium">Счёт</th>
            <th className="py-1.5 font-medium">Период</th>
            <th className="py-1.5 font-medium">Загружена</th>
            <th />
          </tr>
        </thead>
        <tbody>
          {shown.map(({ account, statement }, i) => (
            <tr key={i} className="border-t border-line-soft">
              <td className="selectable max-w-[220px] truncate py-1.5" title={statement.name ?? undefined}>
                {statement.name ?? "—"}
              </td>
              <td className="py-1.5">
                <LinkButton onClick={() => onPick(account.id)}>
                  {account.bank_name} · {account.name}
                </LinkButton>
              </td>
              <td className="num py-1.5">
                {dottedDate(statement.from)} — {dottedDate(statement.to)}
              </td>
              <td className="num py-1.5">{importedText(statement.imported)}</td>
              <td className="py-1.5 text-right">
                <Badge tone="good">сверено</Badge>
              </td>
            </tr>
          ))}
        </tbody>
      </table>
      {rows.length > 5 ? (
        <div>
          <Button size="sm" variant="ghost" onClick={() => setAll(!all)}>
            {all ? "Свернуть" : `Показать все · ${rows.length} ${plural(rows.length, "выписка", "выписки", "выписок")}`}
          </Button>
        </div>
      ) : null}
    </div>
  );
}

export function StatementsPage({ bank }: { bank?: string }) {
  const { overview, today, changed, error } = useBooks();
  const { navigate } = useNavigation();
  const accounts = overview?.accounts ?? [];
  const statements = accounts.reduce((n, a) => n + a.statements.length, 0);
  const open = (id: string) => navigate({ page: "account", id });
  return (
    <PageBody>
      <PageHeader
        title="Выписки"
        subtitle={
          overview
            ? `${statements} ${plural(statements, "выписка", "выписки", "выписок")} · ${accounts.length} ${plural(accounts.length, "счёт", "счёта", "счетов")}`
            : undefined
        }
      />
      {bank ? <BankHint bank={bank} /> : null}
      <div className="flex flex-col gap-4">
        <WebBanks today={today} onImported={changed} />
        <div className="flex flex-col gap-2">
          <PdfImport accounts={accounts} onImported={changed} />
          <DocumentGuide />
        </div>
        <ErrorBox error={error} />
        <Card className="flex flex-col gap-2 p-4" data-card="latest-imports">
          <CardHeader title="Последние загрузки" />
          {overview ? <LatestImports accounts={accounts} onPick={open} /> : <Loading />}
        </Card>
        {accounts.length ? (
          <Card className="flex flex-col gap-2 p-4">
            <CardHeader title="Покрытие по месяцам" />
            <AccountsCoverage accounts={accounts} today={today} onPick={open} />
          </Card>
        ) : null}
      </div>
    </PageBody>
  );
}
