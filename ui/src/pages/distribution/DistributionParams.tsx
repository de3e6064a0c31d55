// "Параметры": payout sources, the accounts' roles and top-up rules, the obligatory items, and
// the dialogs that change them through budget edits.
import { Pencil, Plus } from "lucide-react";
import { useEffect, useState, type FormEvent, type ReactNode } from "react";
import { api } from "../../core/bridge";
import { currencySymbol, dottedDate } from "../../core/format";
import { useAction } from "../../core/hooks";
import { Money } from "../../core/Money";
import { useNavigation } from "../../core/navigation";
import type { AccountParamView, BudgetEdit, Distribution, ItemView, Mode, Role } from "../../core/types";
import { cn } from "../../kit/cn";
import { ConfirmButton } from "../../kit/ConfirmButton";
import { Button, Field, Input, LinkButton, Select } from "../../kit/controls";
import { DialogFooter, DialogShell } from "../../kit/DialogShell";
import { Card, CardHeader } from "../../kit/layout";
import { LabelWithTip } from "../../kit/Tip";
import {
  accountName, accountsByRole, dayDigits, MODES, modeLabel, payoutDaysText, ROLE_HINT, roleLabel, ROLES, timingText,
  TIMING_HINT, TOP_UP_HINT, wholeInput,
} from "./distribution";
import { Cell, PlanTable } from "./PlanTable";

export function PayoutWhenField({ value, onChange, disabled }: { value: string; onChange: (value: string) => void; disabled?: boolean }) {
  const day = value !== "all";
  return (
    <div className="flex items-end gap-2">
      <div className="min-w-0 flex-1">
        <Field text="Когда" hint={TIMING_HINT}>
          <Select value={day ? "day" : "all"} disabled={disabled} onChange={(e) => onChange(e.target.value === "all" ? "all" : "5")}>
            <option value="all">каждая выплата</option>
            <option value="day">к числу</option>
          </Select>
        </Field>
      </div>
      {day ? (
        <Input
          className="w-[48px] shrink-0"
          inputMode="numeric"
          aria-label="Число месяца"
          disabled={disabled}
          value={value}
          onChange={(e) => onChange(dayDigits(e.target.value))}
        />
      ) : null}
    </div>
  );
}

// The save of a budget dialog: the edit sent, the books reloaded, the dialog closed; a failure stays inside.
function useBudgetSave(onSaved: () => void, onOpenChange: (open: boolean) => void) {
  const action = useAction();
  const save = async (edit: BudgetEdit) => {
    if (await action.act(() => api.editBudget(edit))) {
      onSaved();
      onOpenChange(false);
    }
  };
  return { ...action, save };
}

function DialogForm({ onSubmit, children }: { onSubmit: () => void; children: ReactNode }) {
  return (
    <form
      className="flex flex-col gap-3"
      onSubmit={(e: FormEvent) => {
        e.preventDefault();
        onSubmit();
      }}
    >
      {children}
    </form>
  );
}

export function AccountParamsDialog({
  param,
  onOpenChange,
  onSaved,
}: {
  param: AccountParamView | null;
  onOpenChange: (open: boolean) => void;
  onSaved: () => void;
}) {
  const [role, setRole] = useState<Role>("none");
  const [mode, setMode] = useState<Mode>("limit");
  const [amount, setAmount] = useState("");
  const [payouts, setPayouts] = useState("all");
  const { busy, error, setError, save } = useBudgetSave(onSaved, onOpenChange);

  useEffect(() => {
    if (!param) return;
    setRole(param.role);
    setMode(param.mode ?? "limit");
    setAmount(wholeInput(param.amount));
    setPayouts(param.payouts);
    setError(null);
  }, [param, setError]);

  if (!param) return null;
  const expense = role === "expense";
  const withAmount = role === "income" || (expense && mode !== "on_demand");
  const amountLabel = role === "income" ? "Буфер — остаётся на счёте" : expense && mode === "limit" ? "Лимит" : "Сумма";
  const submit = () =>
    void save({
      kind: "account",
      account: param.account,
      role,
      mode: expense ? mode : null,
      amount: withAmount ? amount : null,
      payouts: expense ? payouts : "all",
    });
  return (
    <DialogShell
      open
      onOpenChange={onOpenChange}
      title={`Распределение · ${param.name}`}
      description="Действует с сегодняшнего дня; прошлые выплаты считаются по прежним параметрам."
    >
      <DialogForm onSubmit={submit}>
        <Field text="Роль" hint={ROLE_HINT}>
          <Select value={role} onChange={(e) => setRole(e.target.value as Role)}>
            {ROLES.map((r) => (
              <option key={r.role} value={r.role}>
                {r.label}
              </option>
            ))}
          </Select>
        </Field>
        {expense ? (
          <div className="grid grid-cols-2 gap-3">
            <Field text="Пополнение" hint={TOP_UP_HINT}>
              <Select value={mode} onChange={(e) => setMode(e.target.value as Mode)}>
                {MODES.map((m) => (
                  <option key={m.mode} value={m.mode}>
                    {m.label}
                  </option>
                ))}
              </Select>
            </Field>
            <PayoutWhenField value={payouts} onChange={setPayouts} disabled={mode === "on_demand"} />
          </div>
        ) : null}
        {withAmount ? (
          <Field text={`${amountLabel}, ${currencySymbol(param.currency || "RUB")}`}>
            <Input inputMode="decimal" placeholder="20 000" value={amount} onChange={(e) => setAmount(e.target.value)} />
          </Field>
        ) : null}
        <DialogFooter error={error} onCancel={() => onOpenChange(false)}>
          <Button type="submit" variant="primary" disabled={busy}>
            Сохранить
          </Button>
        </DialogFooter>
      </DialogForm>
    </DialogShell>
  );
}

export function BudgetItemDialog({
  item,
  accounts,
  onOpenChange,
  onSaved,
}: {
  item: ItemView | "new" | null;
  accounts: AccountParamView[];
  onOpenChange: (open: boolean) => void;
  onSaved: () => void;
}) {
  const [name, setName] = useState("");
  const [amount, setAmount] = useState("");
  const [payout, setPayout] = useState("all");
  const [account, setAccount] = useState("");
  const { busy, error, setError, save } = useBudgetSave(onSaved, onOpenChange);

  useEffect(() => {
    if (!item) return;
    const known = item === "new" ? null : item;
    setName(known?.name ?? "");
    setAmount(wholeInput(known?.amount ?? null));
    setPayout(known?.payout ?? "all");
    setAccount(known?.account ?? "");
    setError(null);
  }, [item, setError]);

  if (!item) return null;
  const fresh = item === "new";
  const submit = () => void save({ kind: "item", name, amount, payout, account: account || null });
  return (
    <DialogShell open onOpenChange={onOpenChange} title={fresh ? "Новая статья" : "Обязательная статья"} description="Действует с сегодняшнего дня.">
      <DialogForm onSubmit={submit}>
        <Field text="Название">
          <Input placeholder="Ипотека" value={name} readOnly={!fresh} onChange={(e) => setName(e.target.value)} />
        </Field>
        <div className="grid grid-cols-2 gap-3">
          <Field text="Сумма, ₽">
            <Input inputMode="decimal" placeholder="26 562" value={amount} onChange={(e) => setAmount(e.target.value)} />
          </Field>
          <PayoutWhenField value={payout} onChange={setPayout} />
        </div>
        <Field text="Куда уходят деньги">
          <Select value={account} onChange={(e) => setAccount(e.target.value)}>
            <option value="">— не указан —</option>
            {accounts.map((a) => (
              <option key={a.account} value={a.account}>
                {a.name}
              </option>
            ))}
          </Select>
        </Field>
        <DialogFooter error={error} onCancel={() => onOpenChange(false)}>
          <Button type="submit" variant="primary" disabled={busy}>
            Сохранить
          </Button>
        </DialogFooter>
      </DialogForm>
    </DialogShell>
  );
}

function PayoutSourcesCard({ sources }: { sources: Distribution["sources"] }) {
  const { navigate } = useNavigation();
  return (
    <Card className="flex flex-col gap-2 p-4" data-card="sources">
      <CardHeader
        title={
          <LabelWithTip title="Источник выплат" text="Сторона справочника с признаком «распределять»: её поступления распределяются. Дни выплат группируют поступления в выплаты и дают дату следующей; задаются в Справочнике у стороны.">
            Источник и дни выплат
          </LabelWithTip>
        }
      />
      {sources.length === 0 ? (
        <div className="text-[13px] text-ink-2">
          Источник не задан — выплаты не распознаются.{" "}
          <LinkButton onClick={() => navigate({ page: "directory" })}>задать в Справочнике</LinkButton>
        </div>
      ) : (
        sources.map((s) => (
          <div key={s.party} className="text-[13px]">
            {s.label} <span className="text-ink-3">·</span> {payoutDaysText(s.days)} <span className="text-ink-3">·</span>{" "}
            <LinkButton onClick={() => navigate({ page: "directory", party: s.party })}>изменить</LinkButton>
          </div>
        ))
      )}
    </Card>
  );
}

export function DistributionParams({ data, onChanged }: { data: Distribution; onChanged: () => void }) {
  const [param, setParam] = useState<AccountParamView | null>(null);
  const [item, setItem] = useState<ItemView | "new" | null>(null);
  const roubles = data.accounts.filter((a) => a.currency === "RUB");
  const remove = async (name: string) => {
    try {
      await api.editBudget({ kind: "remove_item", name });
      onChanged();
    } catch {
      // A refused removal leaves the list as it was; the core keeps the item.
    }
  };
  return (
    <div className="flex flex-col gap-4">
      <PayoutSourcesCard sources={data.sources} />
      <Card className="flex flex-col gap-2 p-4" data-card="accounts">
        <CardHeader
          title={
            <LabelWithTip title="Кто участвует в распределении" text="Рублёвые счета с ролью. Доходный — сюда приходит выплата и отсюда распределяется; накопительный — получает остаток; расходный — пополняется при распределении. Валютные счета роли не имеют. Правка действует с сегодняшнего дня.">
              Счета
            </LabelWithTip>
          }
        />
        <PlanTable
          columns={[
            { title: "Счёт" },
            { title: "Роль", tip: ROLE_HINT },
            { title: "Пополнение", tip: TOP_UP_HINT },
            { title: "Сумма", right: true },
            { title: "Когда", tip: TIMING_HINT },
            { title: "С", tip: "С какого дня действуют эти параметры; прошлые выплаты считаются по прежним." },
            { title: "" },
          ]}
        >
          {accountsByRole(data.accounts).map((a) => (
            <tr key={a.account} className={cn("border-t border-line-soft", a.role === "none" && "text-ink-3")} data-account={a.account}>
              <Cell>{a.name}</Cell>
              <Cell>{roleLabel(a.role)}</Cell>
              <Cell>{a.role === "income" ? "буфер" : a.mode ? modeLabel(a.mode) : null}</Cell>
              <Cell right>{a.amount != null ? <Money amount={a.amount} currency={a.currency} whole /> : null}</Cell>
              <Cell>{a.role === "expense" && a.mode !== "on_demand" ? timingText(a.payouts) : null}</Cell>
              <Cell className="num">{a.since ? dottedDate(a.since) : null}</Cell>
              <Cell right>
                {a.currency === "RUB" ? (
                  <Button variant="ghost" size="icon" aria-label={`Изменить ${a.name}`} onClick={() => setParam(a)}>
                    <Pencil size={13} />
                  </Button>
                ) : null}
              </Cell>
            </tr>
          ))}
        </PlanTable>
      </Card>
      <Card className="flex flex-col gap-2 p-4" data-card="items">
        <CardHeader
          title={
            <LabelWithTip title="Обязательная статья" text="Платёж по договору (ипотека) или лимит покупки валюты: сумма по графику уходит из выплаты на указанный счёт.">
              Обязательные статьи
            </LabelWithTip>
          }
          aside={
            <Button variant="ghost" size="sm" onClick={() => setItem("new")}>
              <Plus size={13} /> Статья
            </Button>
          }
        />
        {data.items.length === 0 ? (
          <div className="text-[13px] text-ink-3">Статей нет</div>
        ) : (
          data.items.map((it) => (
            <div key={it.name} className="flex flex-wrap items-center gap-x-4 gap-y-1 border-t border-line-soft py-1.5 text-[13px]" data-item={it.name}>
              <span className="min-w-[140px] flex-1">{it.name}</span>
              <Money amount={it.amount} whole />
              <span className="text-ink-2">{timingText(it.payout)}</span>
              <span className="text-ink-2">→ {accountName(it.account, data.accounts)}</span>
              <span className="num text-ink-3">{dottedDate(it.since)}</span>
              <Button variant="ghost" size="icon" aria-label={`Изменить ${it.name}`} onClick={() => setItem(it)}>
                <Pencil size={13} />
              </Button>
              <ConfirmButton variant="ghost" size="sm" confirm="Снять?" onConfirm={() => void remove(it.name)}>
                Снять
              </ConfirmButton>
            </div>
          ))
        )}
      </Card>
      <AccountParamsDialog param={param} onOpenChange={(open) => !open && setParam(null)} onSaved={onChanged} />
      <BudgetItemDialog item={item} accounts={roubles} onOpenChange={(open) => !open && setItem(null)} onSaved={onChanged} />
    </div>
  );
}
