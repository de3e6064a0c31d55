// The book: every stored operation, enriched once with what the registry knows of it (account
// name, text to show, counterparty, card label), together with everything classification needs
// and the Bank of Russia rates. A loaded book never changes; consumers copy its operations and
// classify the copies. The texts of an operation are shared by all its copies, so copying the
// whole book costs little; only the classification fields belong to each copy.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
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
#include "core/shared_text.hpp"
#include "core/store/sqlite.hpp"

namespace vornelok::registry {
struct Registry;
}

namespace vornelok::ledger::classify {
struct RuleMemo;
struct BookTexts;
struct RuleVerdicts;
}

namespace vornelok::view::search {
class BookForms;
}

namespace vornelok::ledger::book {

// Names looked up by the views of an operation's texts, never by a copy: a label may be long, and
// it is asked about once per operation.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};
using Names = std::unordered_set<std::string, TextHash, std::equal_to<>>;

// An operation whose stored text is not one of a loaded book's distinct texts.
inline constexpr std::uint32_t kNoText = ~std::uint32_t{0};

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

// What an operation says, fixed at load time and shared by every copy. The views point into
// a block of texts that the book owns (kept alive by every copy's `text` pointer).
struct OpText {
    std::string_view account;
    std::string_view contract;
    std::string_view currency;
    std::optional<std::string_view> time;
    std::optional<std::string_view> op_currency;
    std::string_view card;   // the card label
    std::string_view party;  // the recognised counterparty; empty when none
    std::string_view kind;   // empty when the stored kind is NULL
    std::optional<std::string_view> doc_id;
    std::string_view description;         // the text to show; every text test of classification reads it
    std::string_view stored_description;  // exactly as stored
    std::string_view fp;
    std::uint32_t text_index = kNoText;  // its stored text among `Book::texts`
};

// The same texts owned by value: operations built outside a loaded book (previews, tests).
struct OwnedText {
    std::string account;
    std::string contract;
    std::string currency;
    std::optional<std::string> time;
    std::optional<std::string> op_currency;
    std::string card;
    std::string party;
    std::string kind;
    std::optional<std::string> doc_id;
    std::string description;
    std::string stored_description;
    std::string fp;
};

std::shared_ptr<const OpText> share(OwnedText text);

struct Op {
    std::int64_t id = 0;
    Date book_date;
    Date date;
    Decimal amount;
    std::optional<Decimal> op_amount;
    std::shared_ptr<const OpText> text;

    // Set by classification on a copy; the category's texts are shared with the category (or
    // with the operation's own texts), never copied.
    Flow flow = Flow::none;
    SharedText category;
    std::optional<SharedText> category_code;
    bool from_party = false;
    bool manual = false;
    std::optional<std::int64_t> pair;

    std::string_view account() const { return text->account; }
    std::string_view contract() const { return text->contract; }
    std::string_view currency() const { return text->currency; }
    std::optional<std::string_view> time() const { return text->time; }
    std::optional<std::string_view> op_currency() const { return text->op_currency; }
    std::string_view card() const { return text->card; }
    std::string_view party() const { return text->party; }
    std::string_view kind() const { return text->kind; }
    std::optional<std::string_view> doc_id() const { return text->doc_id; }
    std::string_view description() const { return text->description; }
    std::string_view stored_description() const { return text->stored_description; }
    std::string_view fp() const { return text->fp; }
};

using Rates = std::map<std::string, Decimal, std::less<>>;

class Book {
public:
    std::vector<Op> ops;  // booking day, then row id
    std::string owner;
    category::Categories categories;
    Names refund;
    std::map<std::string, std::string> account_names;  // folder → display name
    std::map<std::string, std::string, std::less<>> untracked;  // party label → bank code
    cbr::CbrRates rates;
    // Rule answers for classifications with the book's own categories (never for a preview's),
    // worked out once over the whole book on first need and shared by every copy.
    std::shared_ptr<classify::RuleMemo> memo;
    // Of each alias of the registry the book was loaded with (in its order): the alias as stored
    // with its label, which together decide its verdict; set aside; refused on its own account
    // (judge::Panel::refused); and the work its looks spent.
    std::vector<std::pair<std::string, std::string>> alias_keys;
    std::vector<char> aliases_aside;
    std::vector<char> aliases_refused;
    std::vector<std::uint64_t> aliases_work;
    // The distinct stored texts, each once per own account; `OpText::text_index` names an
    // operation's. Beside each, the text shown and the party of its operations.
    std::vector<std::string_view> texts;
    std::vector<std::string_view> shown;
    std::vector<std::string_view> parties;
    std::vector<std::uint32_t> first_rows;  // of each distinct text, the row it was first read at

    // What a view computes from the distinct texts once per book, on first need, shared by every
    // copy of the book.
    struct Lazy {
        std::once_flag search_once;
        std::shared_ptr<const view::search::BookForms> search;  // the search's forms of `texts`
    };
    std::shared_ptr<Lazy> lazy = std::make_shared<Lazy>();

    Book();

    static Result<Book> load(const store::sqlite::Connection& db, const registry::Registry& registry);
    // The same with `workers` threads masking the texts (0: sized to the machine and the book), and
    // the alias `left_out` of the registry (by its place) set aside from the start, so that it names
    // nothing, costs nothing and leaves the other patterns as the book without it judges them.
    static Result<Book> load(const store::sqlite::Connection& db, const registry::Registry& registry,
                             std::size_t workers, std::optional<std::size_t> left_out = std::nullopt);

    // The operation's value in roubles, none without a rate; `overrides` take precedence over the
    // stored rates. A value beyond kMostRoubles, which only a broken stored rate gives, is "число
    // слишком велико": sums of such values over a whole book stay in the decimal's range.
    Result<std::optional<Decimal>> rub(const Op& op, const Rates& overrides) const;
    static constexpr std::int64_t kMostRoubles = 1'000'000'000'000'000'000;
    // `value` when it lies within kMostRoubles either way, otherwise "число слишком велико".
    static Result<Decimal> bounded(const Decimal& value);
    // Copies of the operations booked from `from` to `to`, both included, in book order.
    std::vector<Op> range(Date from, Date to) const;
    // The stored aliases and rules set aside for this book, each once (see core/judge.hpp): the
    // aliases first, in the order they are tried, then the rules, newest first.
    std::vector<std::string> set_aside() const;
    // An unpaired own transfer whose other leg is missing from the imported statements.
    bool missing_pair(const Op& op) const;
    // An unpaired own transfer to or from an own account whose statements are not kept.
    bool to_untracked(const Op& op) const;
    // Classifies `ops` in place, then links their currency conversions. Categories other than the
    // book's own (a preview's changed copy) take the book's verdicts on their rules
    // (`rule_verdicts`, or `verdicts` when the caller has them): what a preview meets never changes
    // the book.
    void classify_with(std::vector<Op>& ops, const category::Categories& categories,
                       const std::vector<char>* verdicts = nullptr) const;
    // The verdicts on the rules of `with` as this book would give them with `with` for its
    // categories (a preview's changed copy), judged over the book's texts as the book judges its
    // own; each rule's save check answer beside.
    classify::RuleVerdicts rule_verdicts(const category::Categories& with) const;
    // The distinct texts the rules look at.
    classify::BookTexts book_texts() const;
    // A copy of every operation, classified with the book's own categories.
    std::vector<Op> classified() const;
    // Whether this book, `before` with its alias `alias` stored (by its place here), sets aside a
    // pattern that `before` keeps, that alias aside. `before` is loaded from this book's registry
    // with that alias left out, its aliases in the same places (one alias may be stored twice), or
    // from the registry without it, its aliases then known by pattern and label.
    bool sets_aside_more_than(const Book& before, std::size_t alias) const;
    // The length in characters of the longest distinct text.
    std::size_t longest_text() const;

private:
    classify::RuleMemo& rule_answers() const;
};

}  // namespace vornelok::ledger::book
