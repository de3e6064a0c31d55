#include "core/ledger/book.hpp"

#include <algorithm>
#include <deque>
#include <unordered_map>
#include <unordered_set>

#include "core/ledger/classify.hpp"
#include "core/ledger/fx_pair.hpp"
#include "core/registry.hpp"
#include "core/store.hpp"
#include "core/store/records.hpp"

namespace vornelok::ledger::book {

// The texts of a loaded book: every text is copied once into large blocks, so that loading
// 100,000 operations costs a few allocations rather than a million.
class TextStore {
public:
    std::string_view keep(std::string_view text) {
        if (text.empty()) return {};
        if (text.size() > left_) grow(text.size());
        char* at = next_;
        std::copy(text.begin(), text.end(), at);
        next_ += text.size();
        left_ -= text.size();
        return {at, text.size()};
    }
    std::optional<std::string_view> keep_optional(const std::optional<std::string>& text) {
        if (!text) return std::nullopt;
        return keep(*text);
    }
    OpText& add() { return texts_.emplace_back(); }

private:
    static constexpr std::size_t kBlock = 1 << 20;

    void grow(std::size_t at_least) {
        std::size_t size = std::max(kBlock, at_least);
        blocks_.push_back(std::make_unique<char[]>(size));
        next_ = blocks_.back().get();
        left_ = size;
    }

    std::deque<OpText> texts_;  // stable addresses while growing
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* next_ = nullptr;
    std::size_t left_ = 0;
};

namespace {

constexpr auto kOperations = R"sql(
    SELECT id, account, contract, currency, book_date, date, time, amount, op_amount, op_currency,
           card, kind, doc_id, description, fp
    FROM operation ORDER BY book_date, id)sql";

constexpr auto kCount = R"sql(SELECT COUNT(*) FROM operation)sql";

constexpr std::string_view kDefaultOwner = "Личный";

// Texts repeat a lot (accounts, kinds, and most descriptions), so each distinct text is kept
// once; anonymisation, a pure function of the text and the own account's name, runs once for
// each distinct pair and its results are kept beside it.
struct Masked {
    std::string_view text;
    std::string_view party;
};

struct PairHash {
    std::size_t operator()(const std::pair<std::string_view, std::string_view>& key) const {
        return std::hash<std::string_view>{}(key.first) * 31 + std::hash<std::string_view>{}(key.second);
    }
};

class Loader {
public:
    Loader(const registry::Registry& registry, const std::map<std::string, std::string>& names)
        : registry(registry), names(names) {}

    Result<Op> read(const store::sqlite::Query& row);

private:
    // The kept copy of `text`, stored on first sight.
    std::string_view intern(std::string_view text) {
        if (auto it = kept.find(text); it != kept.end()) return *it;
        return *kept.insert(store->keep(text)).first;
    }
    std::optional<std::string_view> intern_optional(std::optional<std::string_view> text) {
        if (!text) return std::nullopt;
        return intern(*text);
    }

    Masked mask(std::string_view text, std::string_view own_account) {
        auto [it, added] = masked.try_emplace({own_account, text});
        if (added) {
            registry::Shown shown = registry.anonymize(text, own_account);
            it->second = {intern(std::string_view(shown.text)), intern(std::string_view(shown.party.value_or("")))};
        }
        return it->second;
    }

    std::string_view card_label(std::optional<std::string_view> card) {
        if (!card) return {};
        auto [it, added] = cards.try_emplace(intern(*card));
        if (added) it->second = intern(std::string_view(registry.card_label(*card)));
        return it->second;
    }

    const registry::Registry& registry;
    const std::map<std::string, std::string>& names;
    std::shared_ptr<TextStore> store = std::make_shared<TextStore>();
    std::unordered_set<std::string_view> kept;
    std::unordered_map<std::pair<std::string_view, std::string_view>, Masked, PairHash> masked;
    std::unordered_map<std::string_view, std::string_view> cards;
};

Result<Op> Loader::read(const store::sqlite::Query& row) {
    OpText& text = store->add();
    Op op;
    op.id = TRY(row.integer(0));
    text.account = intern(TRY(row.text_view(1)));
    text.contract = intern(TRY(row.text_view(2)));
    text.currency = intern(TRY(row.text_view(3)));
    op.book_date = TRY(store::parse_iso(TRY(row.text_view(4))));
    op.date = TRY(store::parse_iso(TRY(row.text_view(5))));
    text.time = intern_optional(TRY(row.optional_text_view(6)));
    op.amount = Decimal::from_minor(TRY(row.integer(7)));
    if (auto op_amount = TRY(row.optional_integer(8))) op.op_amount = Decimal::from_minor(*op_amount);
    text.op_currency = intern_optional(TRY(row.optional_text_view(9)));
    text.card = card_label(TRY(row.optional_text_view(10)));
    text.kind = intern(TRY(row.optional_text_view(11)).value_or(""));
    text.doc_id = TRY(row.optional_text_view(12)).transform([&](std::string_view id) { return store->keep(id); });
    text.stored_description = intern(TRY(row.text_view(13)));
    text.fp = store->keep(TRY(row.text_view(14)));

    auto name = names.find(std::string(text.account));
    Masked shown = mask(text.stored_description, name == names.end() ? std::string_view{} : std::string_view(name->second));
    text.description = shown.text;
    text.party = shown.party;
    // Shares the store's ownership: no allocation per operation.
    op.text = std::shared_ptr<const OpText>(store, &text);
    return op;
}

Result<std::size_t> count_ops(const store::sqlite::Connection& db) {
    store::sqlite::Query query = TRY(db.prepare(kCount));
    TRY(query.step());
    return static_cast<std::size_t>(TRY(query.integer(0)));
}

}  // namespace

std::shared_ptr<const OpText> share(OwnedText owned) {
    auto store = std::make_shared<TextStore>();
    OpText& text = store->add();
    text.account = store->keep(owned.account);
    text.contract = store->keep(owned.contract);
    text.currency = store->keep(owned.currency);
    text.time = store->keep_optional(owned.time);
    text.op_currency = store->keep_optional(owned.op_currency);
    text.card = store->keep(owned.card);
    text.party = store->keep(owned.party);
    text.kind = store->keep(owned.kind);
    text.doc_id = store->keep_optional(owned.doc_id);
    text.description = store->keep(owned.description);
    text.stored_description = store->keep(owned.stored_description);
    text.fp = store->keep(owned.fp);
    return std::shared_ptr<const OpText>(store, &text);
}

Result<Book> Book::load(const store::sqlite::Connection& db, const registry::Registry& registry) {
    Book book;
    // One read transaction, so that the count, the operations and the rates agree.
    auto snapshot = TRY(store::sqlite::Transaction::begin(db));
    book.account_names = TRY(store::records::account_names(db));
    book.ops.reserve(TRY(count_ops(db)));
    Loader loader(registry, book.account_names);
    store::sqlite::Query query = TRY(db.prepare(kOperations));
    while (TRY(query.step())) book.ops.push_back(TRY(loader.read(query)));
    book.owner = registry.owner.empty() ? std::string(kDefaultOwner) : registry.owner;
    book.refund.insert(registry.refund.begin(), registry.refund.end());
    for (const auto& [label, bank] : registry.untracked) book.untracked.insert_or_assign(label, bank);
    book.categories = TRY(category::Categories::load(db));
    for (const auto& [label, category] : registry.party_categories) book.categories.set_party(label, category);
    book.rates = TRY(cbr::CbrRates::load(db));
    book.memo = std::make_shared<classify::RuleMemo>();
    return book;
}

std::string_view flow_word(Flow flow) {
    switch (flow) {
        case Flow::none: return "";
        case Flow::income: return "поступление";
        case Flow::spending: return "трата";
        case Flow::outside: return "вне итогов";
        case Flow::unpaired: return "без пары";
        case Flow::transfer: return "перевод";
        case Flow::conversion: return "конвертация";
        case Flow::internal: return "внутри";
    }
    return "";
}

std::optional<Decimal> Book::rub(const Op& op, const Rates& overrides) const {
    if (op.currency() == "RUB") return op.amount;
    if (op.op_currency() == "RUB" && op.op_amount) {
        Decimal value = op.op_amount->abs();
        return op.amount.is_negative() ? -value : value;
    }
    std::optional<Decimal> rate;
    if (auto it = overrides.find(op.currency()); it != overrides.end())
        rate = it->second;
    else
        rate = rates.on(op.currency(), op.date);
    if (!rate) return std::nullopt;
    return (op.amount * *rate).round_dp(2, Rounding::HalfEven);
}

std::vector<Op> Book::range(Date from, Date to) const {
    if (from > to) return {};
    auto first = std::ranges::lower_bound(ops, from, {}, &Op::book_date);
    auto last = std::ranges::upper_bound(first, ops.end(), to, {}, &Op::book_date);
    return {first, last};
}

bool Book::missing_pair(const Op& op) const {
    return op.flow == Flow::unpaired && !untracked.contains(op.party());
}

bool Book::to_untracked(const Op& op) const {
    return op.flow == Flow::unpaired && untracked.contains(op.party());
}

void Book::classify_with(std::vector<Op>& list, const category::Categories& with) const {
    std::unordered_set<std::string> own;
    for (const auto& [folder, name] : account_names)
        if (!name.empty()) own.insert(name);
    for (const auto& [label, bank] : untracked)
        if (!label.empty()) own.insert(label);
    classify::RuleMemo* shared = &with == &categories ? memo.get() : nullptr;
    classify::classify(list, owner, own, refund, with, shared);
    fx_pair::pair_conversions(list, rates);
}

}  // namespace vornelok::ledger::book
