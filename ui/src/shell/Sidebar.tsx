// The sidebar: the page list, the accounts by bank with their balances, and the version slot.
import { PanelLeftClose, PanelLeftOpen } from "lucide-react";
import { useEffect, useState } from "react";
import { useBooks } from "../core/books";
import { approxRub, sumMoney } from "../core/format";
import { useWindowWidth } from "../core/hooks";
import { Money } from "../core/Money";
import { useNavigation, type Route } from "../core/navigation";
import { PrivacyToggle } from "../core/PrivacyToggle";
import { useStoredFlag, useStoredWidth, type WidthLimits } from "../core/storage";
import type { AccountView } from "../core/types";
import { cn } from "../kit/cn";
import { Button } from "../kit/controls";
import { ResizeHandle } from "../kit/SidePanel";
import { SideGroup, SideNavItem } from "../kit/SideNav";
import { StatusDot } from "../kit/StatusDot";
import { InfoTip, Tip } from "../kit/Tip";
import { accountStatus, DOT_LEGEND } from "./accountStatus";
import { SIDEBAR_PAGES } from "./pages";
import { isNarrow, sidebarFolded } from "./sidebarFold";
import { VersionFooter } from "./version/VersionFooter";

const SIDEBAR_LIMITS: WidthLimits = { initial: 264, min: 200, max: 480 };
const FOLDED_WIDTH = 56;

export function bankGroups(accounts: AccountView[]): { bank: string; name: string; accounts: AccountView[] }[] {
  const groups: { bank: string; name: string; accounts: AccountView[] }[] = [];
  for (const account of accounts) {
    if (account.archived) continue;
    let group = groups.find((g) => g.bank === account.bank);
    if (!group) {
      group = { bank: account.bank, name: account.bank_name, accounts: [] };
      groups.push(group);
    }
    group.accounts.push(account);
  }
  return groups;
}

function AccountItem({ account, today, route }: { account: AccountView; today: string; route: Route }) {
  const { navigate } = useNavigation();
  const status = accountStatus(account, today);
  return (
    <SideNavItem
      icon={<StatusDot tone={status.tone} hollow={status.hollow} label={status.label} tip={false} />}
      label={account.name}
      tip={status.label}
      active={route.page === "account" && route.id === account.id}
      trailing={
        account.balance == null ? (
          <span className="text-[12px] text-ink-3">—</span>
        ) : (
          <Money amount={account.balance} currency={account.currency} whole className="text-[12px]" />
        )
      }
      onClick={() => navigate({ page: "account", id: account.id })}
    />
  );
}

function Accounts({ route }: { route: Route }) {
  const { overview, today } = useBooks();
  if (!overview) return null;
  const archived = overview.accounts.filter((a) => a.archived);
  const openArchive = route.page === "account" && archived.some((a) => a.id === route.id);
  return (
    <div className="flex flex-col gap-1">
      <div className="flex items-center justify-between px-2 pt-3 pb-1">
        <span className="flex items-center gap-1">
          <span className="section-label">Счета</span>
          <InfoTip title="Цвет точки у счёта" text={DOT_LEGEND} side="right" />
        </span>
        <span className="num text-[12px] text-ink-3">{approxRub(overview.capital_rub)}</span>
      </div>
      {bankGroups(overview.accounts).map((group) => (
        <SideGroup
          key={group.bank}
          title={group.name}
          summary={approxRub(sumMoney(group.accounts.map((a) => a.balance_rub)))}
        >
          {group.accounts.map((a) => (
            <AccountItem key={a.id} account={a} today={today} route={route} />
          ))}
        </SideGroup>
      ))}
      {archived.length > 0 ? (
        <SideGroup key={openArchive ? "open" : "closed"} title={`Архив · ${archived.length}`} defaultOpen={openArchive}>
          {archived.map((a) => (
            <AccountItem key={a.id} account={a} today={today} route={route} />
          ))}
        </SideGroup>
      ) : null}
    </div>
  );
}

export function Sidebar() {
  const { route, navigate } = useNavigation();
  const windowWidth = useWindowWidth();
  const [width, setWidth] = useStoredWidth("sidebar", SIDEBAR_LIMITS);
  const [storedFolded, setStoredFolded] = useStoredFlag("sidebar-folded", false);
  const [openedForNow, setOpenedForNow] = useState(false);
  const narrow = isNarrow(windowWidth, width);
  const folded = sidebarFolded(narrow, storedFolded, openedForNow);

  useEffect(() => {
    if (!narrow) setOpenedForNow(false);
  }, [narrow]);

  const flip = () => {
    if (narrow) setOpenedForNow(!openedForNow);
    else setStoredFolded(!storedFolded);
  };
  const foldLabel = folded ? "Развернуть боковую панель" : "Свернуть боковую панель";
  const foldButton = (
    <Tip text={foldLabel} side={folded ? "right" : "bottom"}>
      <Button variant="ghost" size="icon" aria-label={foldLabel} aria-expanded={!folded} onClick={flip}>
        {folded ? <PanelLeftOpen size={15} /> : <PanelLeftClose size={15} />}
      </Button>
    </Tip>
  );

  return (
    <nav
      aria-label="Разделы"
      data-folded={folded ? "1" : "0"}
      className="relative flex h-full shrink-0 flex-col border-r border-line bg-sidebar"
      style={{ width: folded ? FOLDED_WIDTH : width }}
    >
      {folded ? null : <ResizeHandle edge="right" width={width} limits={SIDEBAR_LIMITS} onWidth={setWidth} />}
      <div data-drag-region="" className="drag-region flex h-[38px] shrink-0 items-center justify-end gap-0.5 px-2">
        {folded ? null : (
          <>
            {foldButton}
            <PrivacyToggle />
          </>
        )}
      </div>
      <div className={cn("min-h-0 flex-1 overflow-y-auto px-2 pb-3", folded && "px-1.5")}>
        {folded ? (
          <div className="mb-2 flex flex-col items-center gap-1">
            {foldButton}
            <PrivacyToggle />
          </div>
        ) : null}
        <div className="flex flex-col gap-px">
          {SIDEBAR_PAGES.map((p) => {
            const Icon = p.icon;
            return (
              <SideNavItem
                key={p.page}
                icon={<Icon size={15} />}
                label={p.label}
                description={p.hint}
                compact={folded}
                active={route.page === p.page}
                onClick={() => navigate({ page: p.page } as Route)}
              />
            );
          })}
        </div>
        {folded ? null : <Accounts route={route} />}
      </div>
      <footer data-slot="version" className="shrink-0 border-t border-line-soft">
        <VersionFooter compact={folded} />
      </footer>
    </nav>
  );
}
