#include "core/view/mark.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <unordered_map>

#include "core/accounts.hpp"
#include "core/judge.hpp"
#include "core/regex.hpp"
#include "core/registry.hpp"
#include "core/store.hpp"
#include "core/store/mark.hpp"
#include "core/store/registry.hpp"
#include "core/sys/workers.hpp"
#include "core/text.hpp"
#include "core/title.hpp"
#include "core/view.hpp"
#include "core/view/search.hpp"

namespace vornelok::view::mark {

using ledger::book::Book;
using ledger::book::Op;

namespace {

constexpr std::size_t kMinCandidate = 3;
constexpr std::size_t kSamples = 6;
constexpr std::string_view kNoParty = "без стороны";
// The book is recognised on several threads once each gets this many operations.
constexpr std::size_t kOpsPerWorker = 4096;
constexpr std::size_t kMostWorkers = 8;

const Regex& quoted_name() {
    static const Regex re = Regex::constant(R"re(["«]([^"«»]{3,80})["»])re");
    return re;
}

const Regex& taxpayer_number() {
    static const Regex re = Regex::constant(R"re(ИНН\D{0,3}(\d{10}|\d{12})\b)re");
    return re;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_candidate(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

const Op* find_op(const Book& book, std::int64_t id) {
    auto found = std::ranges::find(book.ops, id, &Op::id);
    return found == book.ops.end() ? nullptr : &*found;
}

// The registry JSON with `pattern` appended to the aliases of the party `label`, or a new party.
Status add_alias(nlohmann::json& registry, const std::string& label, const std::string& pattern) {
    auto parties = registry.find("parties");
    if (parties == registry.end() || !parties->is_array()) return fail("справочник без сторон");
    for (nlohmann::json& party : *parties) {
        auto name = party.find("label");
        if (name == party.end() || !name->is_string() || name->get_ref<const std::string&>() != label) continue;
        auto aliases = party.find("aliases");
        if (aliases == party.end() || !aliases->is_array()) return fail("сторона без псевдонимов");
        aliases->push_back(pattern);
        return {};
    }
    parties->push_back(nlohmann::json{{"label", label}, {"aliases", nlohmann::json::array({pattern})}});
    return {};
}

MarkSample sample_of(const Op& op) {
    return MarkSample{.id = op.id,
                      .date = store::iso(op.date),
                      .title = title::title(op.stored_description(), op.kind()),
                      .kind = std::string(op.kind()),
                      .amount = money(op.amount),
                      .currency = std::string(op.currency())};
}

// Answers of the new alias per distinct statement text of the call.
class Probe {
public:
    explicit Probe(const Regex& pattern) : pattern_(pattern) {}

    bool matches(std::string_view subject) {
        auto [known, added] = answers_.try_emplace(subject, false);
        if (added) known->second = pattern_.matches(subject);
        return known->second;
    }

private:
    const Regex& pattern_;
    std::unordered_map<std::string_view, bool> answers_;  // keys point into the book's texts
};

// What the changed registry makes of the book: which operations the label now names, and how
// many the new alias matches that another party keeps, by that party.
struct Recognition {
    std::vector<char> labelled;  // one for each operation of the book
    std::map<std::string, std::uint64_t> taken;
};

struct TextKey {
    std::string_view own;
    std::string_view text;
    bool operator==(const TextKey&) const = default;
};

struct TextKeyHash {
    std::size_t operator()(const TextKey& key) const {
        return std::hash<std::string_view>{}(key.text) * 31 + std::hash<std::string_view>{}(key.own);
    }
};

// The new alias among the aliases of the changed registry.
std::size_t new_alias(const registry::Registry& changed, std::string_view pattern, std::string_view label) {
    auto found = std::ranges::find_if(changed.aliases, [&](const registry::Alias& alias) {
        return alias.text == pattern && alias.label == label;
    });
    return static_cast<std::size_t>(found - changed.aliases.begin());
}

// Whether the book would set the new alias (`index` of the changed registry) aside once stored:
// its first looks at the book's texts as the aliases first read them, tallied as the book tallies
// them (judge::verdict), whatever the other aliases do.
bool set_aside_by_book(const Book& book, const registry::Registry& changed, std::size_t index) {
    std::vector<std::string> read;
    read.reserve(book.texts.size());
    for (std::string_view text : book.texts) read.push_back(changed.as_aliases_read(text));
    std::vector<std::string_view> views(read.begin(), read.end());
    judge::Tally tally = judge::book_tally([&](std::string_view text) { return changed.first_look(index, text); }, views);
    return judge::verdict(tally, views.size()).set_aside;
}

// The verdicts of the changed registry's aliases: the book's own on the stored aliases, and on the
// new one (`index`) the book's once it is stored (`aside`).
std::vector<char> verdicts_of(const Book& book, const registry::Registry& changed, std::size_t index, bool aside) {
    std::vector<char> out(changed.aliases.size(), 0);
    for (std::size_t i = 0; i < changed.aliases.size(); ++i)
        out[i] = i == index ? aside
                            : std::ranges::find(book.set_aside_aliases, changed.aliases[i].text) !=
                                  book.set_aside_aliases.end();
    return out;
}

// The changed registry's party of every operation, found on several threads: recognition is a
// pure function of the text and the account's name, so each thread keeps answers of its own and
// marks only its own operations. A new alias the book would set aside takes nothing.
Recognition recognise(const Book& book, const registry::Registry& changed, const Regex& pattern,
                      const std::string& label, const std::vector<char>& aside, bool new_aside) {
    Recognition out{std::vector<char>(book.ops.size(), 0), {}};
    judge::Tallies verdicts(aside);
    std::size_t workers = sys::workers_for(book.ops.size(), kOpsPerWorker, kMostWorkers);
    std::vector<std::map<std::string, std::uint64_t>> taken(workers);
    sys::split(book.ops.size(), workers, [&](std::size_t w, std::size_t begin, std::size_t end) {
        Probe probe(pattern);
        std::unordered_map<TextKey, std::string, TextKeyHash> parties;  // keys point into the book
        for (std::size_t i = begin; i < end; ++i) {
            const Op& op = book.ops[i];
            auto name = book.account_names.find(std::string(op.account()));
            std::string_view own = name == book.account_names.end() ? std::string_view() : name->second;
            auto [known, added] = parties.try_emplace(TextKey{own, op.stored_description()});
            if (added)
                known->second =
                    changed.anonymize_fresh(op.stored_description(), own, nullptr, &verdicts).party.value_or("");
            const std::string& party = known->second;
            if (party == label)
                out.labelled[i] = 1;
            else if (!new_aside && probe.matches(op.stored_description()))
                ++taken[w][party.empty() ? std::string(kNoParty) : party];
        }
    });
    for (const auto& counts : taken)
        for (const auto& [party, count] : counts) out.taken[party] += count;
    return out;
}

std::vector<MarkTaken> taken_rows(const std::map<std::string, std::uint64_t>& counts) {
    std::vector<MarkTaken> rows;
    for (const auto& [label, count] : counts) rows.push_back({label, count});
    std::ranges::stable_sort(rows, std::greater<>{}, &MarkTaken::count);
    return rows;
}

}  // namespace

void add_candidate(std::vector<MarkSuggestion>& list, std::string_view text, std::string_view kind) {
    std::string_view trimmed = text::trim(text);
    if (text::length(trimmed) < kMinCandidate) return;
    if (std::ranges::any_of(list, [&](const MarkSuggestion& s) { return same_candidate(s.pattern, trimmed); })) return;
    list.push_back({std::string(trimmed), std::string(kind)});
}

void add_title(std::vector<MarkSuggestion>& list, const Op& op, std::string_view squashed) {
    std::string title = title::title(op.stored_description(), op.kind());
    if (search::lower_unicode(squashed).find(search::lower_unicode(title)) == std::string::npos) return;
    add_candidate(list, title, "текст");
}

Result<std::vector<MarkSuggestion>> mark_suggest(const Book& book, std::int64_t id) {
    const Op* op = find_op(book, id);
    if (!op) return fail("операции нет в книге");
    std::string text = text::squash(op->stored_description());
    std::vector<MarkSuggestion> list;
    for (const Captures& c : quoted_name().captures_all(text)) add_candidate(list, c.group(1)->text, "название");
    for (const Captures& c : taxpayer_number().captures_all(text))
        add_candidate(list, fmt::format("re:ИНН\\D{{0,3}}{}", c.group(1)->text), "ИНН");
    for (const Match& m : ::vornelok::accounts::account_pattern().find_all(text)) {
        auto cls = ::vornelok::accounts::classify(m.text);
        if (cls && cls->holder) add_candidate(list, m.text, "счёт получателя");
    }
    add_title(list, *op, text);
    return list;
}

Result<WithIds> preview_with_ids(const store::sqlite::Connection& db, const Book& book, std::string_view label,
                                 std::string_view pattern) {
    store::mark::Checked checked = TRY(store::mark::check(db, label, pattern));
    Regex compiled = TRY(registry::pattern(checked.pattern));
    // What saving answers, over the same texts: the book's distinct stored texts.
    TRY(judge::save_check(checked.pattern, compiled,
                          [&](std::string_view text) { return judge::alias_look(compiled, checked.label, text); },
                          book.texts));
    nlohmann::json json = TRY(store::registry::to_json(db));
    TRY(add_alias(json, checked.label, checked.pattern));
    registry::Registry changed = TRY(registry::Registry::from_json(json));

    std::size_t index = new_alias(changed, checked.pattern, checked.label);
    bool aside = index < changed.aliases.size() && set_aside_by_book(book, changed, index);
    Recognition recognition =
        recognise(book, changed, compiled, checked.label, verdicts_of(book, changed, index, aside), aside);
    WithIds out;
    if (aside) out.preview.set_aside = judge::set_aside_text(checked.pattern);
    for (std::size_t i = book.ops.size(); i-- > 0;) {
        const Op* op = &book.ops[i];
        if (!recognition.labelled[i]) continue;
        if (op->party() == checked.label) {
            ++out.preview.already;
        } else {
            ++out.preview.gain;
            out.gained.insert(op->id);
            if (out.preview.samples.size() < kSamples) out.preview.samples.push_back(sample_of(*op));
        }
    }
    out.preview.taken = taken_rows(recognition.taken);
    return out;
}

Result<MarkPreview> mark_preview(const store::sqlite::Connection& db, const Book& book, std::string_view label,
                                 std::string_view pattern) {
    return TRY(preview_with_ids(db, book, label, pattern)).preview;
}

void to_json(Json& out, const MarkSuggestion& v) { out = Json{{"pattern", v.pattern}, {"kind", v.kind}}; }

void to_json(Json& out, const MarkTaken& v) { out = Json{{"label", v.label}, {"count", v.count}}; }

void to_json(Json& out, const MarkSample& v) {
    out = Json{{"id", v.id},     {"date", v.date},     {"title", v.title},
               {"kind", v.kind}, {"amount", v.amount}, {"currency", v.currency}};
}

void to_json(Json& out, const MarkPreview& v) {
    out = Json{{"gain", v.gain}, {"already", v.already}, {"taken", v.taken}, {"samples", v.samples}};
    if (v.set_aside) out["set_aside"] = *v.set_aside;
}

}  // namespace vornelok::view::mark
