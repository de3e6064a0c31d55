// Picks the page for the route. The feed, completeness and directory start afresh on every visit (a
// link may bring new parameters to the same page); the others keep their state until the page changes.
import { useNavigation } from "../core/navigation";
import { AccountPage } from "../pages/account/AccountPage";
import { AnalyticsPage } from "../pages/analytics/AnalyticsPage";
import { CompletenessPage } from "../pages/completeness/CompletenessPage";
import { DistributionPage } from "../pages/distribution/DistributionPage";
import { DirectoryPage } from "../pages/directory/DirectoryPage";
import { FeedPage } from "../pages/feed/FeedPage";
import { InvestPage } from "../pages/invest/InvestPage";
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
      return <AnalyticsPage key="analytics" />;
    case "distribution":
      return <DistributionPage key="distribution" />;
    case "account":
      return <AccountPage key={`account-${route.id}`} id={route.id} />;
    case "statements":
      return <StatementsPage key="statements" bank={route.bank} />;
    case "completeness":
      return <CompletenessPage key={`completeness-${visit}`} gap={route.gap} />;
    case "invest":
      return <InvestPage key="invest" />;
    case "tax":
      return <TaxPage key="tax" />;
    case "directory":
      return <DirectoryPage key={`directory-${visit}`} initialParty={route.party} />;
  }
}
