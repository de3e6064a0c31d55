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
  | "unmatched";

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

// Replies of the pages still to come; their records are filled in with those pages.
export type UpdateInfo = Record<string, unknown>;
export type Analytics = Record<string, unknown>;
export type Distribution = Record<string, unknown>;
export type BudgetEdit = Record<string, unknown>;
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
export type InvestView = Record<string, unknown>;
export type BondDetail = Record<string, unknown>;
