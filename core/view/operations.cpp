#include "core/view/operations.hpp"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "core/json_kind.hpp"
#include "core/store.hpp"
#include "core/title.hpp"
#include "core/view.hpp"
#include "core/view/marks.hpp"

namespace vornelok::view::operations {

namespace {

using ledger::book::Flow;
using ledger::book::Op;
using nlohmann::json;

constexpr std::size_t kQueryFields = 9;

// ---- reading the query: faults worded like the command layer's readers, values never quoted ----

Result<std::optional<std::string>> optional_text(const json& value) {
    if (value.is_null()) return std::nullopt;
    if (!value.is_string()) return fail("invalid type: {}, expected a string", json_kind(value));
    return value.get<std::string>();
}

Result<std::string> required_text(const json& value, std::string_view field) {
    if (value.is_null()) return fail("missing field `{}`", field);
    auto text = TRY(optional_text(value));
    return *text;
}

Result<std::optional<std::uint64_t>> optional_limit(const json& value) {
    if (value.is_null()) return std::nullopt;
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    if (value.is_number_integer()) return fail("invalid value: integer, expected u64");
    return fail("invalid type: {}, expected u64", json_kind(value));
}

// ---- texts searched, lowered and folded once per distinct text of a call ----

// What one searched text gives: its lowered form with the plain test's answer, and its fold with
// the variants' answer once asked for.
struct Forms {
    std::string lowered;
    bool plain = false;
    std::optional<std::string> folded = {};
    bool variant = false;
};

// A searched text; `kept` when it lies in the book for the whole call, so that its place alone
// names it (the book keeps each distinct text once), otherwise it is looked up by content.
struct Part {
    std::string_view text;
    bool kept = true;
};

class SearchTexts {
public:
    explicit SearchTexts(const search::Needle& needle) : needle_(needle) {
        // A needle without a blank can only be found inside one of the joined texts, so each
        // text's answer is computed once and the texts are never joined.
        auto blank = [](std::string_view text) { return text.find(' ') != std::string_view::npos; };
        joined_ = blank(needle.query) || std::ranges::any_of(needle.variants, blank);
    }

    bool matches(std::initializer_list<Part> parts) {
        if (joined_) return matches_joined(parts);
        for (Part part : parts)
            if (of(part).plain) return true;
        for (Part part : parts)
            if (folded(of(part)).variant) return true;
        return false;
    }

private:
    using Place = std::pair<const char*, std::size_t>;
    struct PlaceHash {
        std::size_t operator()(const Place& p) const {
            return std::hash<const char*>{}(p.first) ^ (std::hash<std::size_t>{}(p.second) * 31);
        }
    };

    Forms& of(Part part) {
        if (part.text.empty()) {
            if (!empty_) empty_ = forms_of(part.text);
            return *empty_;
        }
        if (part.kept) return fill(at_place_.try_emplace({part.text.data(), part.text.size()}), part.text);
        return fill(by_content_.try_emplace(part.text), part.text);
    }

    Forms forms_of(std::string_view text) const {
        Forms f{.lowered = search::lower(text)};
        f.plain = needle_.lowered(f.lowered);
        return f;
    }

    template <class Emplaced>
    Forms& fill(Emplaced emplaced, std::string_view text) {
        auto [it, added] = emplaced;
        if (added) it->second = forms_of(text);
        return it->second;
    }

    Forms& folded(Forms& f) {
        if (!f.folded) {
            f.folded = search::fold(f.lowered);
            f.variant = needle_.folded(*f.folded);
        }
        return f;
    }

    bool matches_joined(std::initializer_list<Part> parts) {
        std::string lowered, folded_text;
        bool first = true;
        for (Part part : parts) {
            if (!first) lowered.push_back(' ');
            first = false;
            lowered += of(part).lowered;
        }
        if (needle_.lowered(lowered)) return true;
        first = true;
        for (Part part : parts) {
            if (!first) folded_text.push_back(' ');
            first = false;
            folded_text += *folded(of(part)).folded;
        }
        return needle_.folded(folded_text);
    }

    const search::Needle& needle_;
    bool joined_ = false;
    std::optional<Forms> empty_;                                   // the empty text, most parties and names
    std::unordered_map<Place, Forms, PlaceHash> at_place_;         // texts of the book
    std::unordered_map<std::string_view, Forms> by_content_;      // keys point into the report
};

// ---- building rows ----

class Names {
public:
    explicit Names(const ledger::book::Book& book) : book_(book) {}

    // The display name, or empty when the book has none.
    std::string_view shown(std::string_view folder) {
        auto [it, added] = names_.try_emplace(folder);
        if (added) {
            auto found = book_.account_names.find(std::string(folder));
            if (found != book_.account_names.end()) it->second = found->second;
        }
        return it->second;
    }
    std::string_view or_folder(std::string_view folder) {
        std::string_view name = shown(folder);
        return name.empty() ? folder : name;
    }

private:
    const ledger::book::Book& book_;
    std::unordered_map<std::string_view, std::string_view> names_;
};

std::optional<std::string> text_of(std::optional<std::string_view> text) {
    if (!text) return std::nullopt;
    return std::string(*text);
}

OpView row(const Op& op, const Op* counterpart, const ledger::book::Book& book, Names& names,
           const marks::Cancelled& cancelled) {
    bool unnamed = !op.party().empty() && op.party().starts_with("<");
    OpView v{.id = op.id,
             .day = store::iso(op.book_date),
             .date = store::iso(op.date),
             .time = text_of(op.time()),
             .account = std::string(op.account()),
             .account_name = std::string(names.or_folder(op.account())),
             .currency = std::string(op.currency()),
             .amount = money(op.amount),
             .amount_rub = money(book.rub(op, {})),
             .op_amount = money(op.op_amount),
             .op_currency = text_of(op.op_currency()),
             .description = std::string(op.stored_description()),
             .title = title::title(op.stored_description(), op.kind()),
             .party = unnamed ? std::string() : std::string(op.party()),
             .party_unnamed = unnamed,
             .group = std::string(ledger::book::flow_word(op.flow)),
             .category = op.category,
             .category_code = op.category_code,
             .category_manual = op.manual,
             .category_party = op.from_party,
             .income_side = op.amount > Decimal::from_minor(0) && op.flow != Flow::spending,
             .kind = std::string(op.kind()),
             .card = std::string(op.card()),
             .mark = text_of(marks::mark(op, cancelled)),
             .fx_unpaired = op.flow == Flow::conversion && !op.pair};
    if (counterpart)
        v.counterpart = Counterpart{.account = std::string(counterpart->account()),
                                    .account_name = std::string(names.or_folder(counterpart->account())),
                                    .amount = money(counterpart->amount),
                                    .currency = std::string(counterpart->currency())};
    if (auto fx = fx_title(v)) v.title = std::move(*fx);
    return v;
}

bool passes(const Op& op, const OpsQuery& q) {
    if (q.group && ledger::book::flow_word(op.flow) != *q.group) return false;
    if (q.category && op.category != *q.category) return false;
    if (q.code && op.category_code != *q.code) return false;
    if (q.not_code && op.category_code == *q.not_code) return false;
    return true;
}

bool found(const Op& op, const Op* counterpart, const search::Needle& needle, SearchTexts& texts, Names& names) {
    std::string_view other = counterpart ? names.shown(counterpart->account()) : std::string_view();
    if (texts.matches({{op.stored_description()}, {op.party()}, {op.category, false}, {other}})) return true;
    if (needle.amount(op.amount)) return true;
    if (op.op_amount && needle.amount(*op.op_amount)) return true;
    return counterpart && needle.amount(counterpart->amount);
}

// Newest operation date first, then the latest time; a row without a time after those with one.
bool newer(const OpView& a, const OpView& b) {
    if (a.date != b.date) return a.date > b.date;
    if (a.time.has_value() != b.time.has_value()) return a.time.has_value();
    return a.time && *a.time > *b.time;
}

}  // namespace

Result<OpsQuery> OpsQuery::from_json(const json& value) {
    std::vector<const json*> fields;
    static const json null;
    if (value.is_object()) {
        for (const char* key : {"start", "end", "account", "text", "group", "category", "code", "not_code", "limit"}) {
            auto it = value.find(key);
            fields.push_back(it == value.end() ? &null : &*it);
        }
    } else if (value.is_array()) {
        if (value.size() != kQueryFields)
            return fail("invalid length {}, expected struct OpsQuery with {} elements", value.size(), kQueryFields);
        for (const json& field : value) fields.push_back(&field);
    } else {
        return fail("invalid type: {}, expected struct OpsQuery", json_kind(value));
    }
    return OpsQuery{.start = TRY(required_text(*fields[0], "start")),
                    .end = TRY(required_text(*fields[1], "end")),
                    .account = TRY(optional_text(*fields[2])),
                    .text = TRY(optional_text(*fields[3])),
                    .group = TRY(optional_text(*fields[4])),
                    .category = TRY(optional_text(*fields[5])),
                    .code = TRY(optional_text(*fields[6])),
                    .not_code = TRY(optional_text(*fields[7])),
                    .limit = TRY(optional_limit(*fields[8]))};
}

json OpsQuery::to_json() const {
    auto optional = [](const auto& value) { return value ? json(*value) : json(nullptr); };
    return {{"start", start},
            {"end", end},
            {"account", optional(account)},
            {"text", optional(text)},
            {"group", optional(group)},
            {"category", optional(category)},
            {"code", optional(code)},
            {"not_code", optional(not_code)},
            {"limit", optional(limit)}};
}

std::optional<std::string> fx_title(const OpView& row) {
    if (row.group != ledger::book::flow_word(Flow::conversion) || row.counterpart) return std::nullopt;
    return fmt::format("Конвертация {} {}", row.amount.starts_with("-") ? "из" : "в", row.account_name);
}

Result<OpsPage> operations(const store::sqlite::Connection& db, const ledger::book::Book& book, const OpsQuery& query) {
    Date start = TRY(store::parse_iso(query.start));
    Date end = TRY(store::parse_iso(query.end));
    return page(book, TRY(ledger::report::period_report(db, book, start, end, {})), query);
}

OpsPage page(const ledger::book::Book& book, const ledger::report::Report& report, const OpsQuery& query) {
    // The other legs, by id: only ids some operation of the period names as its pair, sorted for
    // a search. Pairs are linked both ways, so only an operation with a pair can be another's leg.
    std::vector<std::pair<std::int64_t, const Op*>> legs;
    for (const Op& op : report.ops)
        if (op.pair) legs.emplace_back(*op.pair, nullptr);
    std::ranges::sort(legs);
    legs.erase(std::ranges::unique(legs).begin(), legs.end());
    auto leg_of = [&](std::int64_t id) -> std::pair<std::int64_t, const Op*>* {
        auto it = std::ranges::lower_bound(legs, id, {}, &std::pair<std::int64_t, const Op*>::first);
        return it != legs.end() && it->first == id ? &*it : nullptr;
    };
    for (const Op& op : report.ops)
        if (op.pair)
            if (auto* leg = leg_of(op.id)) leg->second = &op;
    marks::Cancelled cancelled = marks::cancelled(book.ops);
    Filter filter{.query = query, .needle = query.text ? search::Needle::parse(*query.text) : std::nullopt};
    std::optional<SearchTexts> texts;
    if (filter.needle) texts.emplace(*filter.needle);
    Names names(book);

    ops_totals::Sums sums;
    std::vector<OpView> rows;
    for (auto it = report.ops.rbegin(); it != report.ops.rend(); ++it) {
        const Op& op = *it;
        if (op.flow == Flow::internal) continue;
        const Op* counterpart = nullptr;
        if (op.pair && (op.flow == Flow::transfer || op.flow == Flow::conversion))
            if (auto* leg = leg_of(*op.pair)) counterpart = leg->second;
        if (query.account ? op.account() != *query.account : counterpart && op.amount > Decimal::from_minor(0))
            continue;
        if (!passes(op, query)) continue;
        if (filter.needle && !found(op, counterpart, *filter.needle, *texts, names)) continue;
        sums.add(op, book, cancelled);
        rows.push_back(row(op, counterpart, book, names, cancelled));
    }
    std::ranges::stable_sort(rows, newer);
    OpsPage answer{.total = rows.size(), .items = {}, .totals = sums.view()};
    std::uint64_t limit = query.limit.value_or(kDefaultLimit);
    if (rows.size() > limit) rows.resize(limit);
    answer.items = std::move(rows);
    return answer;
}

void to_json(Json& out, const Counterpart& v) {
    out = Json{{"account", v.account}, {"account_name", v.account_name}, {"amount", v.amount}, {"currency", v.currency}};
}

void to_json(Json& out, const OpView& v) {
    out = Json{{"id", v.id},
               {"day", v.day},
               {"date", v.date},
               {"time", nullable(v.time)},
               {"account", v.account},
               {"account_name", v.account_name},
               {"currency", v.currency},
               {"amount", v.amount},
               {"amount_rub", nullable(v.amount_rub)},
               {"op_amount", nullable(v.op_amount)},
               {"op_currency", nullable(v.op_currency)},
               {"description", v.description},
               {"title", v.title},
               {"party", v.party},
               {"party_unnamed", v.party_unnamed},
               {"group", v.group},
               {"category", v.category},
               {"category_code", nullable(v.category_code)},
               {"category_manual", v.category_manual},
               {"category_party", v.category_party},
               {"income_side", v.income_side},
               {"kind", v.kind},
               {"card", v.card},
               {"counterpart", nullable(v.counterpart)},
               {"mark", nullable(v.mark)},
               {"fx_unpaired", v.fx_unpaired}};
}

void to_json(Json& out, const OpsPage& v) {
    out = Json{{"total", v.total}, {"items", v.items}, {"totals", v.totals}};
}

}  // namespace vornelok::view::operations
