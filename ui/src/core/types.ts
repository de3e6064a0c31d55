// Reply and argument records of the core's commands, with the core's field names; an absent
// optional value arrives as null. Money values are the core's decimal texts ("-1234.50").

export interface BankDoc {
  id: string;
  name: string;
  document: string;
}

export interface About {
  version: string;
  dev: boolean;
  data_dir: string;
  startup_error: string | null;
  previous_version: string | null;
  banks: BankDoc[];
}

export interface StatementView {
  from: string;
  to: string;
  created: string | null;
  file: string | null;
  name: string | null;
  imported: string;
  opening: string | null;
  closing: string | null;
}

export interface AccountView {
  id: string;
  name: string;
  bank: string;
  bank_name: string;
  archived: boolean;
  kind: string;
  currency: string;
  data_from: string;
  data_to: string;
  balance: string | null;
  balance_rub: string | null;
  as_of: string | null;
  stale: boolean;
  has_snapshot: boolean;
  statements: StatementView[];
}

export interface CurrencyTotal {
  currency: string;
  amount: string;
  rub: string | null;
}

export interface Category {
  name: string;
  code: string | null;
  by_party: boolean;
  rub: string;
}

export interface UntrackedAccount {
  label: string;
  bank: string;
  count: number;
  in_rub: string;
  out_rub: string;
}

export interface Untracked {
  count: number;
  in_rub: string;
  out_rub: string;
  accounts: UntrackedAccount[];
}

export interface PeriodView {
  start: string;
  end: string;
  income_rub: string;
  spending_rub: string;
  income: Category[];
  spending: Category[];
  outside_rub: string;
  outside: Category[];
  unmatched: number;
  untracked: Untracked;
}

export interface UnmatchedTotal {
  count: number;
  since: string;
}

export type WarningKind =
  | "no_balance"
  | "snapshot"
  | "stale"
  | "no_rate"
  | "gap"
  | "label_conflict"
  | "proposals"
  | "unmatched"
  | "broker"
  | "pattern";

export interface Warning {
  kind: WarningKind;
  text: string;
  account: string | null;
  from: string | null;
  to: string | null;
}

export interface Overview {
  today: string;
  rates: Record<string, string>;
  rates_day: string | null;
  capital_rub: string;
  capital_complete: boolean;
  by_currency: CurrencyTotal[];
  accounts: AccountView[];
  period: PeriodView;
  unmatched_total: UnmatchedTotal | null;
  warnings: Warning[];
}

export interface OpsQuery {
  start: string;
  end: string;
  account?: string;
  text?: string;
  group?: string;
  category?: string;
  code?: string;
  not_code?: string;
  limit?: number;
}

export interface Counterpart {
  account: string;
  account_name: string;
  amount: string;
  currency: string;
}

export interface OpView {
  id: number;
  day: string;
  date: string;
  time: string | null;
  account: string;
  account_name: string;
  currency: string;
  amount: string;
  amount_rub: string | null;
  op_amount: string | null;
  op_currency: string | null;
  description: string;
  title: string;
  party: string;
  party_unnamed: boolean;
  group: string;
  category: string;
  category_code: string | null;
  category_manual: boolean;
  category_party: boolean;
  income_side: boolean;
  kind: string;
  card: string;
  counterpart: Counterpart | null;
  mark: "cancel" | "refund" | null;
  fx_unpaired: boolean;
}

export interface OpsTotals {
  spending_rub: string;
  income_rub: string;
  neutral_rub: string;
  spending: number;
  income: number;
  neutral: number;
  approx: boolean;
  unpriced: number;
}

export interface OpsPage {
  total: number;
  items: OpView[];
  totals: OpsTotals;
}

export interface PayPeriodView {
  start: string;
  end: string;
  source: string;
  nominal: string | null;
}

export interface AliasView {
  id: number;
  pattern: string;
}

export interface ContractView {
  number: string;
  kind: string;
  operations: number;
  last_day: string | null;
  aliases: AliasView[];
}

export interface DirectoryAccount {
  folder: string;
  bank: string;
  bank_name: string;
  name: string;
  archived: boolean;
  contracts: ContractView[];
}

export interface PartyView {
  id: number;
  label: string;
  owner: boolean;
  incoming: string;
  category: number | null;
  distribute: boolean;
  pay_days: string;
  untracked: boolean;
  bank: string;
  operations: number;
  aliases: AliasView[];
}

export interface CardView {
  tail: string;
  holder: string;
}

export interface CategoryRuleView {
  id: number;
  pattern: string;
}

export type CategoryKind = "income" | "spending" | "refund" | "outside";

export interface CategoryView {
  id: number;
  name: string;
  kind: CategoryKind;
  code: string | null;
  rules: CategoryRuleView[];
  operations: number;
  manual: number;
}

export interface CategoryChange {
  date: string;
  account_name: string;
  amount: string;
  currency: string;
  description: string;
  from: string;
}

export interface CategoryEffect {
  affected: number;
  changes: CategoryChange[];
  manual: number;
}

export interface ProposalView {
  id: number;
  created: string;
  category_id: number;
  category: string;
  pattern: string | null;
  note: string;
  affected: number;
  changes: CategoryChange[];
  manual: number;
  missing: boolean;
  /** What applying it would answer when it is refused. */
  refused?: string;
}

export interface Directory {
  accounts: DirectoryAccount[];
  parties: PartyView[];
  cards: CardView[];
  categories: CategoryView[];
  proposals: ProposalView[];
}

export interface Point {
  day: string;
  balance: string | null;
  unknown: boolean;
}

export interface SnapshotView {
  day: string;
  amount: string;
  note: string;
  from_statement: boolean;
  statements: string | null;
  mismatch: string | null;
}

export interface UnknownContract {
  bank: string;
  bank_name: string;
  tail: string;
  kind: string;
  currency: string;
  period_from: string;
  period_to: string;
}

export interface ImportReply {
  file: string;
  ok: boolean;
  message: string;
  account: string | null;
  added: number;
  replaced: number;
  known: boolean;
  snapshot: string | null;
  inbox: string | null;
  unknown: UnknownContract | null;
}

export interface BankJob {
  account: string;
  name: string;
  from: string;
  to: string;
}

export interface BankView {
  id: string;
  title: string;
  state: "closed" | "login" | "ready";
  jobs: BankJob[];
  skipped: string[];
}

export interface BankAccount {
  id: string;
  name: string;
  kind: string;
  currency: string;
}

export interface UnmatchedOp {
  id: number;
  date: string;
  amount: string;
  currency: string;
  text: string;
}

export interface UnmatchedGroup {
  account: string;
  name: string;
  source: string;
  bank: boolean;
  bank_id: string | null;
  count: number;
  in_rub: string;
  out_rub: string;
  first: string;
  last: string;
  ops: UnmatchedOp[];
}

export interface GapView {
  account: string;
  name: string;
  from: string;
  to: string;
}

export interface Completeness {
  start: string;
  end: string;
  count: number;
  in_rub: string;
  out_rub: string;
  missing_rates: string[];
  groups: UnmatchedGroup[];
  untracked: Untracked;
  gaps: GapView[];
}

export interface UpdateInfo {
  version: string;
  notes: string | null;
}

export interface AnalyticsMonth {
  month: string;
  start: string;
  end: string;
  partial: boolean;
  income_rub: string;
  spending_rub: string;
  outside_rub: string;
  unmatched_in_rub: string;
  unmatched_out_rub: string;
}

export interface Merchant {
  name: string;
  rub: string;
  count: number;
}

export interface CategorySeries {
  name: string;
  code: string | null;
  by_party: boolean;
  months: string[];
  total: string;
  average: string;
  top: Merchant[];
  rest: Merchant | null;
}

export interface CapitalPoint {
  day: string;
  rub: string;
  missing: string[];
  unknown: boolean;
  by_currency: { currency: string; amount: string; rub: string }[];
}

export interface Analytics {
  start: string;
  end: string;
  months: AnalyticsMonth[];
  spending: CategorySeries[];
  income: CategorySeries[];
  capital: CapitalPoint[];
  missing_rates: string[];
}

export type Role = "income" | "savings" | "expense" | "none";
export type Mode = "limit" | "fixed" | "on_demand";
export type LineKind = "expense" | "item" | "buffer" | "savings" | "other";
export type LineStatus = "done" | "partial" | "pending" | "unknown" | "stays";

export interface LineView {
  kind: LineKind;
  name: string;
  account: string | null;
  mode: Mode | null;
  amount: string | null;
  before: string | null;
  before_on: string | null;
  plan: string | null;
  fact: string | null;
  after: string | null;
  status: LineStatus | null;
  remaining: string | null;
}

export interface PlanView {
  source: string | null;
  nominal: string | null;
  day: string;
  salary: string | null;
  salary_estimated: boolean;
  income_account: string | null;
  income_before: string | null;
  before_day: string;
  available: string | null;
  fact_to: string | null;
  has_params: boolean;
  lines: LineView[];
}

export interface AccountParamView {
  account: string;
  name: string;
  currency: string;
  role: Role;
  mode: Mode | null;
  amount: string | null;
  payouts: string;
  since: string | null;
}

export interface ItemView {
  name: string;
  amount: string;
  payout: string;
  account: string | null;
  since: string;
}

export interface SourceView {
  party: number;
  label: string;
  days: number[];
}

export interface Distribution {
  today: string;
  current: PlanView | null;
  next: PlanView;
  payouts: PlanView[];
  accounts: AccountParamView[];
  items: ItemView[];
  sources: SourceView[];
}

export type BudgetEdit =
  | { kind: "account"; account: string; role: Role; mode: Mode | null; amount: string | null; payouts: string }
  | { kind: "item"; name: string; amount: string; payout: string; account: string | null }
  | { kind: "remove_item"; name: string };

// One registry change, tagged by "op"; inverse edits come back from the core and are sent back unchanged.
export type Edit = { op: string } & Record<string, unknown>;

export interface MarkSuggestion {
  pattern: string;
  kind: string;
}

export interface MarkSample {
  id: number;
  date: string;
  title: string;
  kind: string;
  amount: string;
  currency: string;
}

export interface MarkPreview {
  gain: number;
  already: number;
  taken: { label: string; count: number }[];
  samples: MarkSample[];
}

export interface UntrackedPreview extends MarkPreview {
  regroup: number;
}
export interface SelfPayView {
  what: string;
  how: string;
  due: string;
  amount: string;
}

export interface RateForecastView {
  sample_month: string;
  monthly_net: string;
  monthly_gross: string;
  rate: number;
  next_rate: number | null;
  threshold: string | null;
  from_month: string | null;
  payout_drop: string | null;
  year_end_gross: string;
}

export interface TaxYearView {
  year: number;
  as_of: string;
  salary_net: string;
  salary_gross: string;
  salary_tax: string;
  salary_rate: number;
  foreign_interest: string;
  foreign_tax: string;
  russian_interest: string;
  exempt: string | null;
  interest_base: string | null;
  coupons: string;
  dividends: string;
  broker_withheld: string;
  interest_tax: string | null;
  invest_rate: number;
  iis_coupons: string;
  iis_contributed: string;
  iis_refund: string;
  self_pay: SelfPayView[];
  self_pay_total: string;
  forecast: RateForecastView | null;
  total: string;
  notes: string[];
}

export interface BrokerAccountView {
  name: string;
  kind: string;
  value: string | null;
  currency: string | null;
  day: string | null;
  operations: number;
  // Why the last synchronisation could not compute the account's value history.
  no_history: string | null;
}

export interface BondInfo {
  ytm: number | null;
  ytc: number | null;
  coupon_rate: number | null;
  current_yield: number | null;
  floating: boolean;
  duration: number | null;
  coupons_year: string | null;
  potential: string | null;
  potential_net: string | null;
  call_date: string | null;
  amortization: boolean;
  rating: string | null;
  risk: string | null;
  next_coupon: string | null;
  next_coupon_amount: string | null;
}

export interface PositionHold {
  sell_now: string;
  total: string;
  xirr: number | null;
}

export interface PositionView {
  uid: string;
  account: string;
  name: string;
  ticker: string;
  kind: string;
  quantity: string | number;
  value: string;
  currency: string;
  maturity: string | null;
  price: string | null;
  nkd: string | null;
  average: string | null;
  expected_yield: string | null;
  bond: BondInfo | null;
  hold: PositionHold | null;
}

export interface HistoryPoint {
  day: string;
  value: string;
  invested: string;
  securities: string;
  cash: string;
}

export interface BondsSummary {
  bonds_value: string;
  ytm: number | null;
  inflation: number | null;
  estimated: boolean;
  coupons_year: string;
  coupons_year_net: string;
  potential: string;
  potential_net: string;
  horizon: string | null;
  key_rate: number | null;
  macro_month: string | null;
}

export interface HoldSummary {
  paid: string;
  received: string;
  to_come: string;
  sell_now: string;
  total: string;
  xirr: number | null;
}

export interface PaymentMonth {
  month: string;
  coupons: string;
  principal: string;
}

export interface ResultView {
  label: string;
  since: string;
  day: string | null;
  invested: string;
  withdrawn: string;
  value: string;
  coupons: string;
  dividends: string;
  taxes: string;
  fees: string;
  price: string;
  total: string;
  total_pct: number | null;
  xirr: number | null;
}

export interface IisScenario {
  value_end: string;
  contributed: string;
  refunds: string;
  income: string;
  xirr_with: number | null;
  xirr_without: number | null;
}

export interface IisForecast {
  end: string;
  rate: number | null;
  as_is: IisScenario;
  full: IisScenario;
  early_cost: string;
}

export interface IisView {
  account: string;
  opened: string;
  year: number;
  contributed: string;
  base: string;
  refund: string;
  left: string;
  refund_more: string;
  exempt_from: string | null;
  term: number;
  gross: string;
  full_term: IisForecast | null;
}

export interface StructureGroup {
  title: string;
  bonds: boolean;
  items: { label: string; value: string; share: number }[];
}

export interface RiskView {
  issuer: string;
  state: boolean;
  share: number;
  rating: string | null;
  risk: string | null;
  at_risk: string;
  to_come: string;
}

export interface InvestAnalytics {
  summary: BondsSummary | null;
  hold: HoldSummary | null;
  months: PaymentMonth[];
  years: PaymentMonth[];
  results: ResultView[];
  iis: IisView[];
  structure: StructureGroup[];
  warnings: string[];
  risk: RiskView[];
}

export interface InvestView {
  connected: boolean;
  token_place: string;
  accounts: BrokerAccountView[];
  as_of: string | null;
  positions: PositionView[];
  analytics: InvestAnalytics;
  history: HistoryPoint[];
}

export interface BondDetail {
  hold: (HoldSummary & { at_risk: string }) | null;
  path: { day: string; value: string }[];
  cost_clean: string | null;
  nominal: string | null;
  coupons_per_year: number | null;
  coupons_received: string;
  flows: { date: string; kind: string; amount: string; estimated: boolean }[];
  trades: { day: string; kind: string; quantity: string | number; price: string | null; payment: string }[];
}
