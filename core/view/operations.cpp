#include "core/view/operations.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <iterator>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/json_kind.hpp"
#include "core/shared_text.hpp"
#include "core/store.hpp"
#include "core/sys/pages.hpp"
#include "core/text.hpp"
#include "core/title.hpp"
#include "core/view.hpp"
#include "core/view/json.hpp"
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

// A searched text. Every one lies in the book or in the report for the whole call, so that its
// place alone names it (each distinct text is kept once, a category's shared by its operations).
struct Part {
    std::string_view text;
    std::uint32_t index = ledger::book::kNoText;  // its forms among the book's, when it has them
};

// One answer per text of the book, found by the text's place: an open-addressed table that
// grows by doubling, so that a book of distinct texts costs no allocation per text. Every empty
// text, wherever it lies, shares one answer.
template <class Answer>
class PlaceMemo {
public:
    // The answer for `text`, computed by `compute` on first sight.
    template <class Compute>
    Answer get(std::string_view text, Compute compute) {
        if (text.empty()) {
            if (!empty_) empty_ = compute(text);
            return *empty_;
        }
        if (2 * (used_ + 1) > slots_.size()) grow();
        for (std::size_t at = slot_of(text);; at = (at + 1) & (slots_.size() - 1)) {
            Slot& slot = slots_[at];
            if (!slot.data) {
                slot = {text.data(), text.size(), compute(text)};
                ++used_;
                return slot.answer;
            }
            if (slot.data == text.data() && slot.size == text.size()) return slot.answer;
        }
    }

private:
    struct Slot {
        const char* data = nullptr;
        std::size_t size = 0;
        Answer answer = {};
    };

    std::size_t slot_of(std::string_view text) const {
        auto place = reinterpret_cast<std::uintptr_t>(text.data()) ^ (text.size() * 0x9E3779B97F4A7C15ULL);
        return static_cast<std::size_t>((place * 0xBF58476D1CE4E5B9ULL) >> 17) & (slots_.size() - 1);
    }

    void grow() {
        std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(std::max<std::size_t>(slots_.size() * 2, 1024)));
        for (const Slot& slot : old) {
            if (!slot.data) continue;
            std::size_t at = slot_of({slot.data, slot.size});
            while (slots_[at].data) at = (at + 1) & (slots_.size() - 1);
            slots_[at] = slot;
        }
    }

    std::vector<Slot> slots_;
    std::size_t used_ = 0;
    std::optional<Answer> empty_;
};

// Account folders, hashed by their length and their first and last bytes: cheaper than hashing
// every byte, and enough to tell them apart.
struct ShortHash {
    std::size_t operator()(std::string_view text) const {
        std::uint64_t head = 0, tail = 0;
        if (text.empty()) return 0;
        std::memcpy(&head, text.data(), std::min<std::size_t>(text.size(), 8));
        if (text.size() > 8) std::memcpy(&tail, text.data() + text.size() - 8, 8);
        return static_cast<std::size_t>((head * 0x9E3779B97F4A7C15ULL) ^ (tail * 0xBF58476D1CE4E5B9ULL) ^ text.size());
    }
};

// The longest stretch without a blank: it lies inside one of the joined texts whenever the whole
// needle lies in their join.
std::string_view longest_piece(std::string_view needle) {
    std::string_view longest;
    for (std::size_t at = 0; at <= needle.size();) {
        std::size_t end = std::min(needle.find(' ', at), needle.size());
        if (end - at > longest.size()) longest = needle.substr(at, end - at);
        at = end + 1;
    }
    return longest;
}

// The search test of an operation's texts (description, party, category, the other account's
// name), joined with blanks. A needle without a blank can only lie inside one of them, so each
// text is tested alone and never joined. One with a blank is tested only for operations where one
// text holds a blank-free stretch of it; it may lie inside one text, or else across a blank that
// joins two, within its own length of that blank: so of each text only its first and last bytes
// are joined, never a whole text per operation. The book's stored texts are compared in the forms
// the book keeps; other texts are lowered and folded once per call.
class SearchTexts {
public:
    SearchTexts(const search::Needle& needle, const search::BookForms& forms) : needle_(needle), forms_(forms) {
        auto blank = [](std::string_view text) { return text.find(' ') != std::string_view::npos; };
        joined_ = blank(needle.query) || std::ranges::any_of(needle.variants, blank);
        if (!joined_) return;
        query_piece_ = longest_piece(needle.query);
        for (const std::string& variant : needle.variants) variant_pieces_.push_back(longest_piece(variant));
        std::size_t longest = needle.query.size();
        for (const std::string& variant : needle.variants) longest = std::max(longest, variant.size());
        reach_ = longest - 1;
    }

    bool matches(std::initializer_list<Part> parts) {
        bool any = false;
        for (Part part : parts)
            if ((any = answer(part))) break;
        return any && (!joined_ || matches_joined(parts));
    }

private:
    // One form of a text as the joined test keeps it: whole when short, else its first `reach_`
    // bytes followed by its last `reach_`.
    struct Ends {
        std::string kept;
        bool cut = false;
    };
    // A text as the joined test sees it.
    struct Joined {
        bool whole = false;  // one of its forms holds the needle
        Ends lowered, folded;
    };

    // Whether the text holds the needle (or, for a joined needle, a blank-free stretch of it).
    bool answer(Part part) {
        if (part.index != ledger::book::kNoText) {
            std::string_view lowered = forms_.lowered(part.index), folded = forms_.folded(part.index);
            return joined_ ? holds_piece(lowered, folded) : needle_.lowered(lowered) || needle_.folded(folded);
        }
        return places_.get(part.text, [this](std::string_view text) { return joined_ ? holds_piece(text) : holds(text); });
    }

    bool holds(std::string_view text) {
        search::lower_to(text, lowered_);
        if (needle_.lowered(lowered_)) return true;
        search::fold_to(lowered_, folded_);
        return needle_.folded(folded_);
    }

    bool holds_piece(std::string_view text) {
        search::lower_to(text, lowered_);
        if (text::contains(lowered_, query_piece_)) return true;
        search::fold_to(lowered_, folded_);
        return holds_piece({}, folded_);
    }
    bool holds_piece(std::string_view lowered, std::string_view folded) const {
        if (!lowered.empty() && text::contains(lowered, query_piece_)) return true;
        return std::ranges::any_of(variant_pieces_, [&](std::string_view piece) { return text::contains(folded, piece); });
    }

    bool matches_joined(std::initializer_list<Part> parts) {
        seen_.clear();
        for (Part part : parts) {
            std::uint32_t at = joined(part);
            if (joined_texts_[at].whole) return true;
            seen_.push_back(at);
        }
        return crosses(&Joined::lowered, [this](std::string_view s) { return needle_.lowered(s); }) ||
               crosses(&Joined::folded, [this](std::string_view s) { return needle_.folded(s); });
    }

    // Whether the needle lies across a blank of the join of the seen texts' ends: the join is
    // tested stretch by stretch, each ending where a text was cut.
    template <class Holds>
    bool crosses(Ends Joined::*form, Holds holds) {
        stretch_.clear();
        for (std::size_t i = 0; i < seen_.size(); ++i) {
            const Ends& ends = joined_texts_[seen_[i]].*form;
            if (i > 0) stretch_.push_back(' ');
            if (!ends.cut) {
                stretch_ += ends.kept;
                continue;
            }
            stretch_.append(ends.kept, 0, reach_);
            if (holds(stretch_)) return true;
            stretch_.assign(ends.kept, reach_);
        }
        return holds(stretch_);
    }

    // The text's place among `joined_texts_`, made on first sight.
    std::uint32_t joined(Part part) {
        auto compute = [&](std::string_view) {
            joined_texts_.push_back(make_joined(part));
            return static_cast<std::uint32_t>(joined_texts_.size() - 1);
        };
        return joined_places_.get(part.text, compute);
    }

    Joined make_joined(Part part) {
        std::string_view lowered, folded;
        if (part.index != ledger::book::kNoText) {
            lowered = forms_.lowered(part.index);
            folded = forms_.folded(part.index);
        } else {
            search::lower_to(part.text, lowered_);
            search::fold_to(lowered_, folded_);
            lowered = lowered_;
            folded = folded_;
        }
        return {needle_.lowered(lowered) || needle_.folded(folded), ends_of(lowered), ends_of(folded)};
    }

    Ends ends_of(std::string_view form) const {
        if (form.size() <= 2 * reach_) return {std::string(form), false};
        std::string kept(form.substr(0, reach_));
        kept += form.substr(form.size() - reach_);
        return {std::move(kept), true};
    }

    const search::Needle& needle_;
    const search::BookForms& forms_;
    bool joined_ = false;
    std::string_view query_piece_;
    std::vector<std::string_view> variant_pieces_;
    std::size_t reach_ = 0;                                   // the longest form of the needle, less one byte
    PlaceMemo<bool> places_;                                  // texts of the book and the report
    std::vector<Joined> joined_texts_;                        // each distinct text a joined test met
    PlaceMemo<std::uint32_t> joined_places_;                  // their places, by the text's place
    std::vector<std::uint32_t> seen_;                         // the texts of the operation at hand
    std::string lowered_, folded_, stretch_;                  // room reused from text to text
};

// ---- building rows ----

class Names {
public:
    explicit Names(const ledger::book::Book& book) : book_(book) {}

    // The display name, or empty when the book has none.
    std::string_view shown(std::string_view folder) { return entry(folder).name; }
    // The display name, or the folder when the book has none: one copy per account, shared by
    // the rows that show it.
    const SharedText& or_folder(std::string_view folder) {
        Entry& found = entry(folder);
        if (!found.or_folder) found.or_folder = SharedText(std::string(found.name.empty() ? folder : found.name));
        return *found.or_folder;
    }

    // A party's label: one copy per distinct label, shared by the rows that show it.
    const SharedText& party(std::string_view label) {
        auto [at, added] = party_places_.add(label);
        if (added) parties_.emplace_back(std::string(label));
        return parties_[at];
    }

private:
    struct Entry {
        std::string_view name;
        std::optional<SharedText> or_folder;
    };

    Entry& entry(std::string_view folder) {
        auto [it, added] = names_.try_emplace(folder);
        if (added) {
            auto found = book_.account_names.find(std::string(folder));
            if (found != book_.account_names.end()) it->second.name = found->second;
        }
        return it->second;
    }

    const ledger::book::Book& book_;
    std::unordered_map<std::string_view, Entry, ShortHash> names_;
    TextIndex party_places_;
    std::deque<SharedText> parties_;
};

std::optional<std::string> text_of(std::optional<std::string_view> text) {
    if (!text) return std::nullopt;
    return std::string(*text);
}

Result<OpView> row(const Op& op, const Op* counterpart, const ledger::book::Book& book, Names& names,
           const marks::Cancelled& cancelled) {
    bool unnamed = !op.party().empty() && op.party().starts_with("<");
    OpView v{.id = op.id,
             .day = store::iso(op.book_date),
             .date = store::iso(op.date),
             .time = text_of(op.time()),
             .account = std::string(op.account()),
             .account_name = names.or_folder(op.account()),
             .currency = std::string(op.currency()),
             .amount = money(op.amount),
             .amount_rub = money(TRY(book.rub(op, {}))),
             .op_amount = money(op.op_amount),
             .op_currency = text_of(op.op_currency()),
             .description = std::string(op.stored_description()),
             .title = title::title(op.stored_description(), op.kind()),
             .party = unnamed ? SharedText() : names.party(op.party()),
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
                                    .account_name = names.or_folder(counterpart->account()),
                                    .amount = money(counterpart->amount),
                                    .currency = std::string(counterpart->currency())};
    if (auto fx = fx_title(v)) v.title = std::move(*fx);
    return v;
}

// Whether texts equal one wanted text, remembered by each text's address: operations share their
// category's texts, so each distinct text is compared once, however long.
class SameText {
public:
    explicit SameText(std::string_view wanted) : wanted_(wanted) {}

    bool operator()(std::string_view text) {
        auto [at, added] = met_.add(text);
        if (added) answers_.push_back(text == wanted_);
        return answers_[at];
    }

private:
    std::string_view wanted_;
    TextIndex met_;
    std::vector<bool> answers_;
};

// The query's flow and category conditions.
class Conditions {
public:
    explicit Conditions(const OpsQuery& q) : q_(q) {
        if (q.category) category_.emplace(*q.category);
        if (q.code) code_.emplace(*q.code);
        if (q.not_code) not_code_.emplace(*q.not_code);
    }

    bool passes(const Op& op) {
        if (q_.group && ledger::book::flow_word(op.flow) != *q_.group) return false;
        if (category_ && !(*category_)(op.category)) return false;
        if (code_ && !(op.category_code && (*code_)(*op.category_code))) return false;
        if (not_code_ && op.category_code && (*not_code_)(*op.category_code)) return false;
        return true;
    }

private:
    const OpsQuery& q_;
    std::optional<SameText> category_, code_, not_code_;
};

bool found(const Op& op, const Op* counterpart, const search::Needle& needle, SearchTexts& texts, Names& names) {
    std::string_view other = counterpart ? names.shown(counterpart->account()) : std::string_view();
    Part description{op.stored_description(), op.text->text_index};
    if (texts.matches({description, {op.party()}, {op.category}, {other}})) return true;
    if (needle.amount(op.amount)) return true;
    if (op.op_amount && needle.amount(*op.op_amount)) return true;
    return counterpart && needle.amount(counterpart->amount);
}

// An operation of the page with the other leg of its transfer, when that is shown beside it.
struct Found {
    const Op* op;
    const Op* counterpart;
};

// Newest operation date first, then the latest time; a row without a time after those with one.
bool newer(const Found& a, const Found& b) {
    if (a.op->date != b.op->date) return a.op->date > b.op->date;
    auto ta = a.op->time(), tb = b.op->time();
    if (ta.has_value() != tb.has_value()) return ta.has_value();
    return ta && *ta > *tb;
}

// ---- the reply text ----

// Room for the page's text: its texts' bytes and the fixed part of each row, so that the text is
// written into one buffer that does not move.
constexpr std::size_t kRowFrame = 640;

std::size_t room(const OpsPage& page) {
    std::size_t bytes = 1024;
    for (const OpView& v : page.items) {
        bytes += kRowFrame + v.account_name.size() + v.description.size() + v.title.size() + v.party.size() +
                 v.category.size() + v.card.size() + v.kind.size();
        if (v.category_code) bytes += v.category_code->size();
        if (v.counterpart) bytes += v.counterpart->account.size() + v.counterpart->account_name.size();
        if (v.mark) bytes += v.mark->size();
    }
    return bytes;
}

// Writes the page field by field, as dumping its tree would. Texts are escaped by the JSON
// library itself, so the bytes are the library's; a shared text is escaped once, found by its
// address, and its escaped bytes are copied into each row that shows it.
class ReplyWriter {
public:
    // A page that repeats a long text is a reply of many megabytes written once, front to back.
    explicit ReplyWriter(std::size_t room) {
        out_.reserve(room);
        sys::prefer_huge_pages(out_.data(), room);
    }

    std::string text() && { return std::move(out_); }

    void put(const OpsPage& v) {
        out_ += '{';
        field("total", v.total);
        key("items");
        out_ += '[';
        for (const OpView& row : v.items) {
            separate();
            put(row);
        }
        out_ += ']';
        key("totals");
        out_ += dumped(Json(v.totals));
        out_ += '}';
    }

private:
    void put(const OpView& v) {
        out_ += '{';
        field("id", v.id);
        field("day", v.day);
        field("date", v.date);
        field("time", v.time);
        field("account", v.account);
        field("account_name", v.account_name);
        field("currency", v.currency);
        field("amount", v.amount);
        field("amount_rub", v.amount_rub);
        field("op_amount", v.op_amount);
        field("op_currency", v.op_currency);
        field("description", v.description);
        field("title", v.title);
        field("party", v.party);
        field("party_unnamed", v.party_unnamed);
        field("group", v.group);
        field("category", v.category);
        field("category_code", v.category_code);
        field("category_manual", v.category_manual);
        field("category_party", v.category_party);
        field("income_side", v.income_side);
        field("kind", v.kind);
        field("card", v.card);
        field("counterpart", v.counterpart);
        field("mark", v.mark);
        field("fx_unpaired", v.fx_unpaired);
        out_ += '}';
    }
    void put(const Counterpart& v) {
        out_ += '{';
        field("account", v.account);
        field("account_name", v.account_name);
        field("amount", v.amount);
        field("currency", v.currency);
        out_ += '}';
    }
    void put(const std::string& v) { out_ += dumped(Json(v)); }
    void put(const SharedText& v) {
        auto [at, added] = shared_.add(v.view());
        if (added) escaped_.push_back(dumped(Json(std::string(v.view()))));
        out_ += escaped_[at];
    }
    void put(bool v) { out_ += v ? "true" : "false"; }
    void put(std::int64_t v) { fmt::format_to(std::back_inserter(out_), "{}", v); }
    void put(std::uint64_t v) { fmt::format_to(std::back_inserter(out_), "{}", v); }
    template <class T>
    void put(const std::optional<T>& v) {
        if (v)
            put(*v);
        else
            out_ += "null";
    }

    template <class T>
    void field(std::string_view name, const T& value) {
        key(name);
        put(value);
    }
    void key(std::string_view name) {
        separate();
        out_ += '"';
        out_ += name;
        out_ += "\":";
    }
    // A comma before every member but an object's or array's first.
    void separate() {
        if (out_.back() != '{' && out_.back() != '[') out_ += ',';
    }

    static std::string dumped(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

    std::string out_;
    TextIndex shared_;
    std::vector<std::string> escaped_;
};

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
    return fmt::format("Конвертация {} {}", row.amount.starts_with("-") ? "из" : "в", row.account_name.view());
}

Result<OpsPage> operations(const store::sqlite::Connection& db, const ledger::book::Book& book, const OpsQuery& query) {
    Date start = TRY(store::parse_iso(query.start));
    Date end = TRY(store::parse_iso(query.end));
    return page(book, TRY(ledger::report::period_report(db, book, start, end, {})), query);
}

Result<OpsPage> page(const ledger::book::Book& book, const ledger::report::Report& report, const OpsQuery& query) {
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
    if (filter.needle) texts.emplace(*filter.needle, search::BookForms::of(book));
    Names names(book);
    Conditions conditions(query);

    ops_totals::Sums sums;
    std::vector<Found> kept;
    for (auto it = report.ops.rbegin(); it != report.ops.rend(); ++it) {
        const Op& op = *it;
        if (op.flow == Flow::internal) continue;
        const Op* counterpart = nullptr;
        if (op.pair && (op.flow == Flow::transfer || op.flow == Flow::conversion))
            if (auto* leg = leg_of(*op.pair)) counterpart = leg->second;
        if (query.account ? op.account() != *query.account : counterpart && op.amount > Decimal::from_minor(0))
            continue;
        if (!conditions.passes(op)) continue;
        if (filter.needle && !found(op, counterpart, *filter.needle, *texts, names)) continue;
        TRY(sums.add(op, book, cancelled));
        kept.push_back({&op, counterpart});
    }
    // Rows are built only for the operations the page shows.
    std::ranges::stable_sort(kept, newer);
    OpsPage answer{.total = kept.size(), .items = {}, .totals = sums.view()};
    std::uint64_t limit = query.limit.value_or(kDefaultLimit);
    if (kept.size() > limit) kept.resize(limit);
    answer.items.reserve(kept.size());
    for (const Found& f : kept) answer.items.push_back(TRY(row(*f.op, f.counterpart, book, names, cancelled)));
    return answer;
}

std::string reply_text(const OpsPage& page) {
    ReplyWriter writer(room(page));
    writer.put(page);
    return std::move(writer).text();
}

}  // namespace vornelok::view::operations
