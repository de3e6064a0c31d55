#include "core/ledger/book.hpp"

#include <algorithm>

#include "core/ledger/classify.hpp"
#include "core/ledger/fx_pair.hpp"
#include "core/registry.hpp"
#include "core/store.hpp"
#include "core/store/records.hpp"

namespace vornelok::ledger::book {
namespace {

constexpr auto kOperations = R"sql(
    SELECT id, account, contract, currency, book_date, date, time, amount, op_amount, op_currency,
           card, kind, doc_id, description, fp
    FROM operation ORDER BY book_date, id)sql";

constexpr std::string_view kDefaultOwner = "Личный";

Result<Op> read_op(const store::sqlite::Query& row, const registry::Registry& registry,
                   const std::map<std::string, std::string>& names) {
    auto text = std::make_shared<OpText>();
    Op op;
    op.id = TRY(row.integer(0));
    text->account = TRY(row.text(1));
    text->contract = TRY(row.text(2));
    text->currency = TRY(row.text(3));
    std::string book_date = TRY(row.text(4));
    std::string date = TRY(row.text(5));
    text->time = TRY(row.optional_text(6));
    std::int64_t amount = TRY(row.integer(7));
    std::optional<std::int64_t> op_amount = TRY(row.optional_integer(8));
    text->op_currency = TRY(row.optional_text(9));
    std::optional<std::string> card = TRY(row.optional_text(10));
    text->kind = TRY(row.optional_text(11)).value_or("");
    text->doc_id = TRY(row.optional_text(12));
    text->stored_description = TRY(row.text(13));
    text->fp = TRY(row.text(14));

    auto name = names.find(text->account);
    registry::Shown shown =
        registry.anonymize(text->stored_description, name == names.end() ? std::string_view{} : name->second);
    text->description = std::move(shown.text);
    text->party = shown.party.value_or("");
    op.book_date = TRY(store::parse_iso(book_date));
    op.date = TRY(store::parse_iso(date));
    op.amount = Decimal::from_minor(amount);
    if (op_amount) op.op_amount = Decimal::from_minor(*op_amount);
    text->card = registry.card_label(card);
    op.text = std::move(text);
    return op;
}

}  // namespace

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

Result<Book> Book::load(const store::sqlite::Connection& db, const registry::Registry& registry) {
    Book book;
    book.account_names = TRY(store::records::account_names(db));
    store::sqlite::Query query = TRY(db.prepare(kOperations));
    while (TRY(query.step())) book.ops.push_back(TRY(read_op(query, registry, book.account_names)));
    book.owner = registry.owner.empty() ? std::string(kDefaultOwner) : registry.owner;
    book.refund.insert(registry.refund.begin(), registry.refund.end());
    for (const auto& [label, bank] : registry.untracked) book.untracked.insert_or_assign(label, bank);
    book.categories = TRY(category::Categories::load(db));
    for (const auto& [label, category] : registry.party_categories) book.categories.set_party(label, category);
    book.rates = TRY(cbr::CbrRates::load(db));
    return book;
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
    classify::classify(list, owner, own, refund, with);
    fx_pair::pair_conversions(list, rates);
}

}  // namespace vornelok::ledger::book
