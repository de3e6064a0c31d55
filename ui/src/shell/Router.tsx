// Picks the page for the route; some pages start afresh on every visit, others when their key changes.
import { useNavigation } from "../core/navigation";
import { AccountPage } from "../pages/account/AccountPage";
import { CompletenessPage } from "../pages/completeness/CompletenessPage";
import { DirectoryPage } from "../pages/directory/DirectoryPage";
import { FeedPage } from "../pages/feed/FeedPage";
import { LaterPage } from "../pages/later/LaterPage";
import { OverviewPage } from "../pages/overview/OverviewPage";
import { StatementsPage } from "../pages/statements/StatementsPage";
import { TaxPage } from "../pages/tax/TaxPage";

export function Router() {
  const { route, visit } = useNavigation();
  switch (route.page) {
    case "overview":
      return <OverviewPage key="overview" />;
    case "feed":
      return <FeedPage key={`feed-${visit}`} initial={route.filter} />;
    case "analytics":
      return <LaterPage key="analytics" title="Аналитика" />;
    case "distribution":
      return <LaterPage key="distribution" title="Распределение" />;
    case "account":
      return <AccountPage key={`account-${route.id}`} id={route.id} />;
    case "statements":
      return <StatementsPage key="statements" bank={route.bank} />;
    case "completeness":
      return <CompletenessPage key={`completeness-${visit}`} gap={route.gap} />;
    case "invest":
      return <LaterPage key="invest" title="Инвестиции" />;
    case "tax":
      return <TaxPage key="tax" />;
    case "directory":
      return <DirectoryPage key={`directory-${visit}`} initialParty={route.party} />;
  }
}
