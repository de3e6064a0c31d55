// The book: every stored operation, enriched once with what the registry knows of it (account
// name, text to show, counterparty, card label), together with everything classification needs
// and the Bank of Russia rates. A loaded book never changes; consumers copy its operations and
// classify the copies. The texts of an operation are shared by all its copies, so copying the
// whole book costs little; only the classification fields belong to each copy.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/category/categories.hpp"
#include "core/cbr/rates.hpp"
#include "core/date.hpp"
#include "core/decimal.hpp"
#include "core/result.hpp"
#include "core/store/sqlite.hpp"

namespace vornelok::registry {
struct Registry;
}

namespace vornelok::ledger::book {

// The flow of a classified operation; `none` until classified.
enum class Flow : std::uint8_t {
    none,
    income,      // "поступление"
    spending,    // "трата"
    outside,     // "вне итогов"
    unpaired,    // "без пары": an own transfer whose other leg is not in the list
    transfer,    // "перевод": a paired own transfer
    conversion,  // "конвертация"
    internal,    // "внутри": a sweep between an account and its own deposit
};

// The exact word every consumer compares and shows; empty for `none`.
std::string_view flow_word(Flow flow);

// What an operation says, fixed at load time and shared by every copy.
struct OpText {
    std::string account;
    std::string contract;
    std::string currency;
    std::optional<std::string> time;
    std::optional<std::string> op_currency;
    std::string card;   // the card label
    std::string party;  // the recognised counterparty; empty when none
    std::string kind;   // empty when the stored kind is NULL
    std::optional<std::string> doc_id;
    std::string description;         // the text to show; every text test of classification reads it
    std::string stored_description;  // exactly as stored
    std::string fp;
};

struct Op {
    std::int64_t id = 0;
    Date book_date;
    Date date;
    Decimal amount;
    std::optional<Decimal> op_amount;
    std::shared_ptr<const OpText> text;

    // Set by classification on a copy.
    Flow flow = Flow::none;
    std::string category;
    std::optional<std::string> category_code;
    bool from_party = false;
    bool manual = false;
    std::optional<std::int64_t> pair;

    const std::string& account() const { return text->account; }
    const std::string& contract() const { return text->contract; }
    const std::string& currency() const { return text->currency; }
    const std::optional<std::string>& time() const { return text->time; }
    const std::optional<std::string>& op_currency() const { return text->op_currency; }
    const std::string& card() const { return text->card; }
    const std::string& party() const { return text->party; }
    const std::string& kind() const { return text->kind; }
    const std::optional<std::string>& doc_id() const { return text->doc_id; }
    const std::string& description() const { return text->description; }
    const std::string& stored_description() const { return text->stored_description; }
    const std::string& fp() const { return text->fp; }
};

using Rates = std::map<std::string, Decimal, std::less<>>;

class Book {
public:
    std::vector<Op> ops;  // booking day, then row id
    std::string owner;
    category::Categories categories;
    std::unordered_set<std::string> refund;
    std::map<std::string, std::string> account_names;  // folder → display name
    std::map<std::string, std::string> untracked;      // party label → bank code
    cbr::CbrRates rates;

    static Result<Book> load(const store::sqlite::Connection& db, const registry::Registry& registry);

    // The operation's value in roubles; `overrides` take precedence over the stored rates.
    std::optional<Decimal> rub(const Op& op, const Rates& overrides) const;
    // Copies of the operations booked from `from` to `to`, both included, in book order.
    std::vector<Op> range(Date from, Date to) const;
    // An unpaired own transfer whose other leg is missing from the imported statements.
    bool missing_pair(const Op& op) const;
    // An unpaired own transfer to or from an own account whose statements are not kept.
    bool to_untracked(const Op& op) const;
    // Classifies `ops` in place, then links their currency conversions.
    void classify_with(std::vector<Op>& ops, const category::Categories& categories) const;
};

}  // namespace vornelok::ledger::book
