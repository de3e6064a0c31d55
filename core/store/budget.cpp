/*
 * Turns a JSON change of the budget into one checked, dated row, and reads the stored rows back as
 * plan parameters. A change passes first through read_edit, which looks only at its shape and JSON
 * types, and then through apply, which checks roles, schedules and sums and writes inside a write
 * transaction. Rows are versions dated by the day of the change, so a later day adds a row and the
 * same day replaces one. load runs the stored words through the same plan parsers, so whatever is
 * written here must parse again there.
 */
#include "core/store/budget.hpp"

#include <fmt/format.h>

#include "core/store.hpp"
#include "core/text.hpp"
#include "core/typed_amount.hpp"

namespace vornelok::store::budget {

namespace plan = ::vornelok::budget;
using nlohmann::json;

namespace {

// REPLACE drops the conflicting row and inserts a whole new one, so nothing of an earlier version
// of the same day survives, not even a column the new change leaves NULL.
constexpr auto kInsertAccount = R"sql(
    INSERT OR REPLACE INTO budget_account (account, since, role, mode, amount, payouts) VALUES (?, ?, ?, ?, ?, ?))sql";
constexpr auto kInsertItem = R"sql(
    INSERT OR REPLACE INTO budget_item (name, since, amount, payout, account) VALUES (?, ?, ?, ?, ?))sql";
// Dates are stored as ISO text, so the text order of `since` is the date order. The newest version
// counts whatever its amount, so an item that was already removed is still found.
constexpr auto kLastPayout = R"sql(
    SELECT payout FROM budget_item WHERE name = ? ORDER BY since DESC LIMIT 1)sql";
// A removal is itself a version, with amount 0 and no account. It still carries a payout because
// load parses the schedule of every item row.
constexpr auto kRemoveItem = R"sql(
    INSERT OR REPLACE INTO budget_item (name, since, amount, payout, account) VALUES (?, ?, 0, ?, NULL))sql";
// Same-day versions of different keys keep the order they were stored in.
constexpr auto kAccounts = R"sql(
    SELECT account, since, role, mode, amount, payouts FROM budget_account ORDER BY since, rowid)sql";
constexpr auto kItems = R"sql(
    SELECT name, since, amount, payout, account FROM budget_item ORDER BY since, rowid)sql";

constexpr std::string_view kBadSchedule = "график: «all» или число месяца 1–31";

std::string_view json_type(const json& value) {
    if (value.is_null()) return "null";
    if (value.is_boolean()) return "a boolean";
    if (value.is_number()) return "a number";
    if (value.is_string()) return "a string";
    if (value.is_array()) return "a sequence";
    return "a map";
}

// A null value is a wrong type here, not a missing field: {"name":null} is refused with "invalid
// type: null".
Result<std::string> required_text(const json& object, std::string_view key) {
    auto it = object.find(key);
    if (it == object.end()) return fail("missing field `{}`", key);
    if (!it->is_string()) return fail("invalid type: {}, expected a string for field `{}`", json_type(*it), key);
    return it->get<std::string>();
}

// Absent and null both give nullopt, which is why edit_json may write null for an absent field and
// still read back as an equal change.
Result<std::optional<std::string>> optional_text(const json& object, std::string_view key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) return fail("invalid type: {}, expected a string or null for field `{}`", json_type(*it), key);
    return it->get<std::string>();
}

// A checked amount in kopecks: never negative.
Result<std::int64_t> kopecks_of(const std::optional<std::string>& text) {
    // An absent sum is read as empty text, so it is refused with the amount reader's own message
    // and needs no separate check.
    Decimal amount = TRY(typed_amount(text.value_or("")));
    if (amount.is_negative()) return fail("сумма не может быть отрицательной");
    return TRY(minor(amount));
}

// The order of the checks decides which message the user sees: role, then schedule, then mode,
// then amount. A role other than income or expense stores neither mode nor amount, even when the
// change carries them.
Status apply_account(const sqlite::Connection& db, const AccountEdit& edit, Date today) {
    auto role = plan::parse_role(edit.role);
    if (!role) return fail("неизвестная роль");
    if (!plan::Schedule::parse(edit.payouts)) return fail(std::string(kBadSchedule));
    std::optional<plan::Mode> mode;
    std::optional<std::int64_t> kopecks;
    if (*role == plan::Role::income) {
        kopecks = TRY(kopecks_of(edit.amount));
    } else if (*role == plan::Role::expense) {
        mode = edit.mode ? plan::parse_mode(*edit.mode) : std::nullopt;
        if (!mode) return fail("у расходного счёта нужен режим");
        // With on_demand the typed amount is not even read, so "500" is dropped and the column
        // stays NULL.
        if (*mode != plan::Mode::on_demand) kopecks = TRY(kopecks_of(edit.amount));
    }
    std::optional<std::string> mode_word = mode.transform([](plan::Mode m) { return std::string(plan::word(m)); });
    // Role and mode are stored as the plan's own words, while the schedule is stored as typed:
    // "05" stays "05" and is interpreted at load.
    return db.run(kInsertAccount, edit.account, iso(today), std::string(plan::word(*role)), mode_word, kopecks,
                  edit.payouts);
}

// The sum is read before the name is looked at, so a blank name with the sum "x" is reported as a
// bad sum.
Status apply_item(const sqlite::Connection& db, const ItemEdit& edit, Date today) {
    std::string name(text::trim(edit.name));
    Decimal amount = TRY(typed_amount(edit.amount));
    // Zero is refused because a stored amount of 0 is how remove_item marks a removal.
    if (name.empty() || !(amount > Decimal(0))) return fail("у статьи нужны название и сумма больше нуля");
    if (!plan::Schedule::parse(edit.payout)) return fail(std::string(kBadSchedule));
    std::int64_t kopecks = TRY(minor(amount));
    return db.run(kInsertItem, name, iso(today), kopecks, edit.payout, edit.account);
}

// The name is matched exactly, without the trimming that apply_item does, so " x " does not find
// the item stored as "x". Removing an item on the day of its last version replaces that version.
Status remove_item(const sqlite::Connection& db, const RemoveItem& edit, Date today) {
    sqlite::Query last = TRY(db.prepare(kLastPayout));
    TRY(last.bind_all(edit.name));
    if (!TRY(last.step())) return fail("база: статьи «{}» нет", text::escape(edit.name));
    std::string payout = TRY(last.text(0));
    return db.run(kRemoveItem, edit.name, iso(today), payout);
}

Result<plan::Schedule> stored_schedule(std::string_view text) {
    auto schedule = plan::Schedule::parse(text);
    if (!schedule) return fail("параметры бюджета: график {}", text::quote(text));
    return *schedule;
}

// Columns are read by position and must stay in the order of the SELECT in kAccounts.
Result<plan::AccountParam> account_row(const sqlite::Query& row) {
    plan::AccountParam param;
    param.account = TRY(row.text(0));
    param.since = TRY(parse_iso(TRY(row.text_view(1))));
    std::string role = TRY(row.text(2));
    auto parsed = plan::parse_role(role);
    if (!parsed) return fail("параметры бюджета: роль {}", text::quote(role));
    param.role = *parsed;
    // NULL means the account has no mode; a word that is present but unknown fails the row, so it
    // cannot pass for an absent mode.
    if (auto mode = TRY(row.optional_text(3))) {
        param.mode = plan::parse_mode(*mode);
        if (!param.mode) return fail("параметры бюджета: режим {}", text::quote(*mode));
    }
    param.amount = TRY(row.optional_integer(4)).transform(Decimal::from_minor);
    param.payouts = TRY(stored_schedule(TRY(row.text_view(5))));
    return param;
}

// A removal row comes back as an ordinary item with amount zero; hiding it is left to the reader
// of the parameters.
Result<plan::Item> item_row(const sqlite::Query& row) {
    plan::Item item;
    item.name = TRY(row.text(0));
    item.since = TRY(parse_iso(TRY(row.text_view(1))));
    item.amount = Decimal::from_minor(TRY(row.integer(2)));
    item.payout = TRY(stored_schedule(TRY(row.text_view(3))));
    item.account = TRY(row.optional_text(4));
    return item;
}

}  // namespace

// The kind is read first, then the fields in the order listed, so the first bad one gives the
// message. Keys the kind does not use are ignored.
Result<BudgetEdit> read_edit(const json& value) {
    if (!value.is_object()) return fail("invalid type: {}, expected a map", json_type(value));
    std::string kind = TRY(required_text(value, "kind"));
    if (kind == "account")
        return AccountEdit{TRY(required_text(value, "account")), TRY(required_text(value, "role")),
                           TRY(optional_text(value, "mode")), TRY(optional_text(value, "amount")),
                           TRY(required_text(value, "payouts"))};
    if (kind == "item")
        return ItemEdit{TRY(required_text(value, "name")), TRY(required_text(value, "amount")),
                        TRY(required_text(value, "payout")), TRY(optional_text(value, "account"))};
    if (kind == "remove_item") return RemoveItem{TRY(required_text(value, "name"))};
    return fail("unknown variant `{}`, expected one of `account`, `item`, `remove_item`", text::escape(kind));
}

json edit_json(const BudgetEdit& edit) {
    auto optional = [](const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); };
    return std::visit(
        [&](const auto& change) -> json {
            using Change = std::decay_t<decltype(change)>;
            // The last branch takes whatever alternative is left, so a new kind of change needs
            // its own branch here, in apply and in read_edit.
            if constexpr (std::is_same_v<Change, AccountEdit>)
                return {{"kind", "account"}, {"account", change.account}, {"role", change.role},
                        {"mode", optional(change.mode)}, {"amount", optional(change.amount)}, {"payouts", change.payouts}};
            else if constexpr (std::is_same_v<Change, ItemEdit>)
                return {{"kind", "item"}, {"name", change.name}, {"amount", change.amount}, {"payout", change.payout},
                        {"account", optional(change.account)}};
            else
                return {{"kind", "remove_item"}, {"name", change.name}};
        },
        edit);
}

// One unreadable row fails the whole load. Versions arrive oldest first, as the queries sort them.
Result<plan::Params> load(const sqlite::Connection& db) {
    plan::Params params;
    sqlite::Query accounts = TRY(db.prepare(kAccounts));
    while (TRY(accounts.step())) params.accounts.push_back(TRY(account_row(accounts)));
    sqlite::Query items = TRY(db.prepare(kItems));
    while (TRY(items.step())) params.items.push_back(TRY(item_row(items)));
    return params;
}

Status apply(const sqlite::Connection& db, const BudgetEdit& edit, Date today) {
    // The write lock is taken at the start, so the read of "remove_item" and its insert agree.
    auto tx = TRY(sqlite::Transaction::write(db));
    TRY(std::visit(
        [&](const auto& change) -> Status {
            using Change = std::decay_t<decltype(change)>;
            if constexpr (std::is_same_v<Change, AccountEdit>)
                return apply_account(db, change, today);
            else if constexpr (std::is_same_v<Change, ItemEdit>)
                return apply_item(db, change, today);
            else
                return remove_item(db, change, today);
        },
        edit));
    // A failed check or insert returns through TRY above, so the commit is reached only when the
    // change was written.
    return tx.commit();
}

}  // namespace vornelok::store::budget
