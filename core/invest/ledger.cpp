/*
 * Turns the stored operations of a broker account into one statement and replaces the ledger's
 * rows for that account with it. Posting takes each account in order: find or create its folder,
 * read the operations, build the statement in memory, then swap it in within one transaction.
 * Operations that call for a row but cannot have one are gathered with a reason. The dry run
 * builds its rows with the same code but writes nothing, so its report follows the rules of the
 * real posting.
 */
#include "core/invest/ledger.hpp"

#include <algorithm>
#include <array>
#include <expected>

#include <fmt/ranges.h>
#include <sodium.h>

#include "core/date.hpp"
#include "core/import.hpp"
#include "core/store.hpp"
#include "core/store/invest.hpp"
#include "core/store/registry.hpp"
#include "core/store/registry_edit.hpp"

namespace vornelok::invest::ledger {
namespace {

// Written into the statement and new contracts, and compared in the ownership check; changing it
// would make existing contracts look like another bank's.
constexpr std::string_view kBank = "t-invest";

constexpr auto kAccountsToPost = R"sql(
    SELECT id, name FROM invest_account a WHERE EXISTS (SELECT 1 FROM invest_operation o WHERE o.account = a.id))sql";
constexpr auto kInstrumentNames = R"sql(SELECT uid, name FROM invest_instrument)sql";
constexpr auto kLinkedFolder = R"sql(SELECT folder FROM invest_account WHERE id = ?)sql";
constexpr auto kContractAccount = R"sql(SELECT account FROM contract WHERE number = ?)sql";
constexpr auto kContractBank = R"sql(
    SELECT a.bank FROM contract c JOIN account a ON a.folder = c.account WHERE c.number = ?)sql";
constexpr auto kLinkFolder = R"sql(UPDATE invest_account SET folder = ? WHERE id = ?)sql";
constexpr auto kDeleteOperations = R"sql(DELETE FROM operation WHERE contract = ?)sql";
constexpr auto kDeleteStatements = R"sql(DELETE FROM statement WHERE contract = ?)sql";

// How one broker type code becomes a ledger row.
struct Rule {
    // Becomes the row's kind; name and quantity below say what joins the prefix, as in "Покупка
    // ABC × 5" with both set.
    std::string_view kind;
    std::string_view prefix;
    bool name = false;
    bool quantity = false;
};

bool any_of(std::string_view code, std::initializer_list<std::string_view> codes) {
    return std::ranges::find(codes, code) != codes.end();
}

// The first rule that matches decides; securities moved in or out make no row.
std::optional<Rule> rule_of(std::string_view code) {
    // INPUT_SECURITIES starts with INPUT but is excluded, matches nothing below and ends with no
    // rule. The substring tests come last, after the exact codes, and a code holding both TAX and
    // FEE counts as tax.
    if ((code.starts_with("INPUT") && code != "INPUT_SECURITIES") || code == "INP_MULTI")
        return Rule{"transfer_in", "Пополнение брокерского счета"};
    if ((code.starts_with("OUTPUT") && code != "OUTPUT_SECURITIES") || code == "OUT_MULTI")
        return Rule{"transfer_out", "Вывод средств с брокерского счета"};
    if (any_of(code, {"BUY", "BUY_CARD", "BUY_MARGIN"})) return Rule{"invest_trade", "Покупка", true, true};
    if (any_of(code, {"SELL", "SELL_CARD", "SELL_MARGIN"})) return Rule{"invest_trade", "Продажа", true, true};
    if (code == "COUPON") return Rule{"coupon", "Купон", true};
    if (any_of(code, {"DIVIDEND", "DIV_EXT", "DIVIDEND_TRANSFER"})) return Rule{"dividend", "Дивиденды", true};
    if (code == "BOND_REPAYMENT") return Rule{"invest_trade", "Амортизация", true};
    if (code == "BOND_REPAYMENT_FULL") return Rule{"invest_trade", "Погашение", true};
    if (code.contains("TAX")) return Rule{"invest_tax", "Налог брокера:", true};
    if (code.contains("FEE") || code.contains("COMMISSION")) return Rule{"fee", "Комиссия брокера"};
    return std::nullopt;
}

// The instrument table's name wins over the operation's own.
std::string_view instrument_name(const model::Operation& op, const Names& names) {
    // The result is a view into names or op, so both must outlive its use. An instrument missing
    // from the table falls back to op.name.
    if (op.instrument) {
        if (auto found = names.find(*op.instrument); found != names.end()) return found->second;
    }
    return op.name;
}

statement::Operation row(const model::Operation& op, const Rule& rule, const Names& names) {
    std::string description(rule.prefix);
    if (rule.name) description = describe(instrument_name(op, names), rule.prefix);
    if (rule.quantity) description = fmt::format("{} × {}", description, op.quantity);
    auto out = statement::Operation::make(op.day, statement::cents(op.payment), description);
    out.time = wire::moscow_time(op.time);
    out.kind = std::string(rule.kind);
    out.doc_id = op.id;
    return out;
}

// The account's balance in kopecks after a row of `amount`, or why the ledger, which keeps
// amounts and balances in 64-bit kopecks, cannot hold the row or the balance after it.
std::expected<std::int64_t, Reason> held(std::int64_t balance, const Decimal& amount) {
    // Two limits apply in turn: the amount must convert to kopecks, and the sum must fit. With a
    // balance of 9223372036854775807, an amount of 0.01 converts to 1 but overflows, giving
    // Reason::balance. The checked addition avoids signed overflow, which is undefined.
    auto kopecks = store::minor(amount);
    if (!kopecks) return std::unexpected(Reason::too_large);
    std::int64_t after = 0;
    if (__builtin_add_overflow(balance, *kopecks, &after)) return std::unexpected(Reason::balance);
    return after;
}

// Rows beyond these are counted, not named: an answer and a warning stay short.
constexpr std::size_t kNamedRows = 3;

std::string_view reason_text(Reason reason) {
    switch (reason) {
    case Reason::unread:
        return "брокер прислал сумму, которую не прочитать";
    case Reason::too_large:
        return "сумма больше, чем вмещает учёт";
    case Reason::balance:
        return "остаток после неё больше, чем вмещает учёт";
    }
    return "";
}

// The rows the operations whose payment did not read would have made: stored as zero, they make
// none, and are named instead.
void add_unread(const std::vector<model::Operation>& operations, const Names& names, std::vector<LeftOut>& out) {
    for (const auto& op : operations) {
        // The state, currency and rule tests are those of the posting, which skips these
        // operations for their zero payment, so no operation is reported twice.
        if (!op.payment_unread || op.state != "EXECUTED" || op.currency != "RUB") continue;
        auto rule = rule_of(op.kind);
        if (!rule) continue;
        out.push_back(LeftOut{op.id, op.day, row(op, *rule, names).description, op.payment, Reason::unread});
    }
}

std::string source_of(std::string_view lines) {
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(lines.data()), lines.size());
    return fmt::format("t-invest:{}", store::import::hex(digest));
}

Result<std::vector<AccountRows>> accounts_to_post(const store::sqlite::Connection& db) {
    std::vector<AccountRows> list;
    auto query = TRY(db.prepare(kAccountsToPost));
    while (TRY(query.step())) list.push_back(AccountRows{.id = TRY(query.text(0)), .name = TRY(query.text(1))});
    return list;
}

// How the answer and the warnings name a broker account: by its name, by its id without one.
std::string_view shown(const AccountRows& account) {
    return account.name.empty() ? std::string_view(account.id) : std::string_view(account.name);
}

Result<Names> instrument_names(const store::sqlite::Connection& db) {
    Names names;
    auto query = TRY(db.prepare(kInstrumentNames));
    while (TRY(query.step())) names.emplace(TRY(query.text(0)), TRY(query.text(1)));
    return names;
}

// The first column of the first row, none without a row or for NULL.
Result<std::optional<std::string>> lookup(const store::sqlite::Connection& db, std::string_view sql,
                                          const std::string& key) {
    auto query = TRY(db.prepare(sql));
    TRY(query.bind_all(key));
    if (!TRY(query.step())) return std::nullopt;
    return TRY(query.optional_text(0));
}

// A contract numbered like the broker account that another bank holds is that bank's: its
// statements and operations must never be replaced by a posting.
Status contract_is_ours(const store::sqlite::Connection& db, const std::string& id) {
    auto bank = TRY(lookup(db, kContractBank, id));
    if (bank && *bank != kBank) return fail("номер брокерского счёта {} уже занят договором другого банка", id);
    return {};
}

Result<std::string> new_account(const store::sqlite::Connection& db, const std::string& id, const std::string& name) {
    // Run up to twice: if the plain name is refused for whatever reason, the suffixed one is
    // tried, and only the second error reaches the caller.
    auto edit = [&](std::string account_name) {
        return store::registry::apply(
            db, store::registry::AddContract{std::string(kBank), id, std::nullopt, std::move(account_name)});
    };
    auto folder = edit(name);
    // A party may already carry the broker account's name as its label.
    if (!folder) folder = TRY(edit(fmt::format("{} (Т-Инвестиции)", name)));
    if (!*folder) return fail("справочник не вернул папку нового счёта");
    return std::move(**folder);
}

// Replaces the contract's statements and operations by the posting, all in one transaction.
Status replace(const store::sqlite::Connection& db, const Posting& posting) {
    const std::string& contract = posting.statement.contract;
    // Commit comes last, after accepted has looked at the outcome, so a known or conflicting
    // statement returns before the deletion of the old rows is committed.
    auto transaction = TRY(store::sqlite::Transaction::write(db));
    TRY(db.run(kDeleteOperations, contract));
    TRY(db.run(kDeleteStatements, contract));
    auto registry = TRY(store::registry::load(db));
    auto stored = TRY(store::import::import_within(db, posting.statement, registry, posting.source, std::nullopt));
    TRY(accepted(stored, contract));
    return transaction.commit();
}

}  // namespace

std::string describe(std::string_view name, std::string_view prefix) {
    if (name.empty()) return std::string(prefix);
    return fmt::format("{} {}", prefix, name);
}

Result<std::string> ensure_account(const store::sqlite::Connection& db, const std::string& id,
                                   const std::string& name) {
    // Ownership is checked first, even for a linked account, since a posting will replace the
    // contract's rows. Then the stored link wins over the folder of an existing contract, and a
    // new account is made only when both are absent. The link is saved, so the next run finds it
    // at once.
    TRY(contract_is_ours(db, id));
    if (auto linked = TRY(lookup(db, kLinkedFolder, id))) return std::move(*linked);
    auto folder = TRY(lookup(db, kContractAccount, id));
    if (!folder) folder = TRY(new_account(db, id, name));
    TRY(db.run(kLinkFolder, *folder, id));
    return std::move(*folder);
}

// Works in memory only. None comes back when no executed rouble operation has a nonzero payment;
// otherwise there is a posting, even with no rows in it.
std::optional<Posting> posting(const std::string& account, const std::vector<model::Operation>& operations,
                               const Names& names, Date today) {
    Posting out;
    statement::Statement& s = out.statement;
    s.bank = std::string(kBank);
    s.contract = account;
    s.currency = "RUB";
    s.period_to = today;
    s.created = today;
    s.opening = Decimal();
    std::optional<Date> first;
    std::int64_t closing = 0;
    std::string lines;
    for (const auto& op : operations) {
        if (op.state != "EXECUTED" || op.currency != "RUB" || op.payment.is_zero()) continue;
        // The date is taken before the rule is looked up, so an operation that makes no row still
        // stretches the period back to its day.
        if (!first || op.day < *first) first = op.day;
        auto rule = rule_of(op.kind);
        if (!rule) continue;
        // A payment the ledger cannot hold makes no row, as one that does not read: the broker
        // tables keep it exactly, and the rest of the account is posted.
        statement::Operation made = row(op, *rule, names);
        // closing is the running total in kopecks from an opening of 0: +1000.00 gives 100000,
        // then -250.50 gives 74950, which ends as 749.50. A refused row leaves it unchanged, so
        // rows after it are judged against the last balance that fitted.
        auto balance = held(closing, made.amount);
        if (!balance) {
            out.left_out.push_back(LeftOut{op.id, op.day, std::move(made.description), op.payment, balance.error()});
            continue;
        }
        closing = *balance;
        s.operations.push_back(std::move(made));
        // Only id, payment and kind enter the hash, for posted rows alone: a renamed instrument
        // leaves the source as it was, a changed payment does not. The order of the operations
        // matters too.
        lines += fmt::format("{}|{}|{}\n", op.id, op.payment.to_string(), rule->kind);
    }
    if (!first) return std::nullopt;
    s.period_from = *first;
    s.closing = Decimal::from_minor(closing);
    out.source = source_of(lines);
    return out;
}

Status accepted(const store::import::Stored& stored, std::string_view account) {
    switch (stored.status) {
    case store::import::Stored::Status::stored:
        return {};
    case store::import::Stored::Status::known:
        return fail("выписка брокерского счёта {} уже загружена под другим договором", account);
    case store::import::Stored::Status::conflict:
        return fail(import::conflict_message(stored.conflicts));
    }
    return {};
}

// Accounts are committed one at a time, so an error at a later one comes after the earlier ones
// are written. Running again rebuilds each account from its stored operations.
Result<Posted> post(const store::sqlite::Connection& db, Date today) {
    Posted out{.accounts = 0, .rows = TRY(accounts_to_post(db))};
    auto names = TRY(instrument_names(db));
    for (AccountRows& account : out.rows) {
        // The folder must be settled before replace, which loads the registry and imports against
        // it.
        account.folder = TRY(ensure_account(db, account.id, account.name));
        auto operations = TRY(store::invest::operations(db, account.id));
        if (auto made = posting(account.id, operations, names, today)) {
            TRY(replace(db, *made));
            ++out.accounts;
            account.posted = made->statement.operations.size();
            account.left_out = std::move(made->left_out);
        }
        // Outside the branch above because an account whose payments all failed to read has no
        // posting, yet its operations still need naming.
        add_unread(operations, names, account.left_out);
    }
    return out;
}

// A dry run of post: nothing is written, accounts with nothing left out are dropped, and the
// folder is absent for an account not linked yet.
Result<std::vector<AccountRows>> unposted(const store::sqlite::Connection& db) {
    auto accounts = TRY(accounts_to_post(db));
    auto names = TRY(instrument_names(db));
    std::vector<AccountRows> out;
    for (AccountRows& account : accounts) {
        auto operations = TRY(store::invest::operations(db, account.id));
        // The day only fills the statement's period end and creation date, which are not used
        // here, so an empty Date will do.
        if (auto made = posting(account.id, operations, names, Date())) {
            account.posted = made->statement.operations.size();
            account.left_out = std::move(made->left_out);
        }
        add_unread(operations, names, account.left_out);
        if (account.left_out.empty()) continue;
        account.folder = TRY(lookup(db, kLinkedFolder, account.id));
        out.push_back(std::move(account));
    }
    return out;
}

std::string left_out_text(const LeftOut& row) {
    // An unread payment is stored as zero, so no amount is shown for it.
    if (row.reason == Reason::unread)
        return fmt::format("{} {} ({})", date::dmy(row.day), row.description, reason_text(row.reason));
    return fmt::format("{} {} на {} ₽ ({})", date::dmy(row.day), row.description, row.payment, reason_text(row.reason));
}

// The total counts posted and left-out rows only, not operations without a rule. With 5 left out
// and 20 posted it reads "5 из 25", names 3 rows and ends with "и ещё 2".
std::string left_out_summary(const AccountRows& account) {
    const auto& rows = account.left_out;
    std::vector<std::string> named;
    for (std::size_t i = 0; i < rows.size() && i < kNamedRows; ++i) named.push_back(left_out_text(rows[i]));
    std::string text = fmt::format("{}: операции брокера не вошли в учёт — {} из {}: {}", shown(account), rows.size(),
                                   account.posted + rows.size(), fmt::join(named, ", "));
    if (rows.size() > kNamedRows) text += fmt::format(" и ещё {}", rows.size() - kNamedRows);
    return text;
}

}  // namespace vornelok::invest::ledger
