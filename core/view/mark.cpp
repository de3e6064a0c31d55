/*
 * Finds alias candidates in one operation's statement text, and counts what a new alias would
 * change without storing it. A preview adds the checked alias to a JSON copy of the stored
 * registry, loads a second book from that copy and compares the two books position by position.
 * The caller's book must therefore come from the same database, with its operations in the same
 * order. Suggestions of each kind pass through one filter, which drops short and repeated ones.
 */
#include "core/view/mark.hpp"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "core/accounts.hpp"
#include "core/judge.hpp"
#include "core/ledger/classify.hpp"
#include "core/regex.hpp"
#include "core/registry.hpp"
#include "core/store.hpp"
#include "core/store/mark.hpp"
#include "core/store/registry.hpp"
#include "core/text.hpp"
#include "core/title.hpp"
#include "core/view.hpp"
#include "core/view/search.hpp"

namespace vornelok::view::mark {

using ledger::book::Book;
using ledger::book::Op;

namespace {

// Applied after trimming: « А » passes the quoted pattern with three characters, blanks included,
// but trims to one and is dropped.
constexpr std::size_t kMinCandidate = 3;
constexpr std::size_t kSamples = 6;
constexpr std::string_view kNoParty = "без стороны";

// Either opening mark pairs with either closing one, and the text between holds none of them, so a
// match ends at the next mark.
const Regex& quoted_name() {
    static const Regex re = Regex::constant(R"re(["«]([^"«»]{3,80})["»])re");
    return re;
}

// Eleven digits match neither length: after ten of them comes another digit, so \b fails. Only the
// digits are captured, not the word before them.
const Regex& taxpayer_number() {
    static const Regex re = Regex::constant(R"re(ИНН\D{0,3}(\d{10}|\d{12})\b)re");
    return re;
}

// Bytes of Cyrillic letters lie outside A to Z and pass unchanged, so «Ромашка» and «РОМАШКА» stay
// two candidates.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_candidate(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

// The pointer leads into `book.ops` and holds only while that vector is unchanged; null when no
// operation has the id.
const Op* find_op(const Book& book, std::int64_t id) {
    auto found = std::ranges::find(book.ops, id, &Op::id);
    return found == book.ops.end() ? nullptr : &*found;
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
        // The false put in by try_emplace is only a placeholder, replaced here before it is read.
        if (added) known->second = pattern_.matches(subject);
        return known->second;
    }

private:
    const Regex& pattern_;
    std::unordered_map<std::string_view, bool> answers_;  // keys point into the book's texts
};

// The new alias among the aliases of the changed registry.
std::size_t new_alias(const registry::Registry& changed, std::string_view pattern, std::string_view label) {
    // When no alias has both this text and this label, the result equals `aliases.size()`, which
    // the caller must test before indexing.
    auto found = std::ranges::find_if(changed.aliases, [&](const registry::Alias& alias) {
        return alias.text == pattern && alias.label == label;
    });
    return static_cast<std::size_t>(found - changed.aliases.begin());
}

std::vector<MarkTaken> taken_rows(const std::map<std::string, std::uint64_t>& counts) {
    std::vector<MarkTaken> rows;
    for (const auto& [label, count] : counts) rows.push_back({label, count});
    // The map yields labels in byte order, and a stable sort keeps that order among equal counts.
    std::ranges::stable_sort(rows, std::greater<>{}, &MarkTaken::count);
    return rows;
}

}  // namespace

void add_candidate(std::vector<MarkSuggestion>& list, std::string_view text, std::string_view kind) {
    std::string_view trimmed = text::trim(text);
    if (text::length(trimmed) < kMinCandidate) return;
    // The first comer keeps its spelling and kind, so the order of the calls decides which kind a
    // repeated text is shown with.
    if (std::ranges::any_of(list, [&](const MarkSuggestion& s) { return same_candidate(s.pattern, trimmed); })) return;
    list.push_back({std::string(trimmed), std::string(kind)});
}

void add_title(std::vector<MarkSuggestion>& list, const Op& op, std::string_view squashed) {
    std::string title = title::title(op.stored_description(), op.kind());
    // An empty title passes this test, being found at position 0, and is then dropped by the
    // length limit in add_candidate.
    if (search::lower_unicode(squashed).find(search::lower_unicode(title)) == std::string::npos) return;
    add_candidate(list, title, "текст");
}

Result<std::vector<MarkSuggestion>> mark_suggest(const Book& book, std::int64_t id) {
    const Op* op = find_op(book, id);
    if (!op) return fail("операции нет в книге");
    std::string text = text::squash(op->stored_description());
    std::vector<MarkSuggestion> list;
    for (const Captures& c : quoted_name().captures_all(text)) add_candidate(list, c.group(1)->text, "название");
    // The candidate is itself a pattern: "ИНН 7701234567" gives re:ИНН\D{0,3}7701234567, which
    // also matches the number after a colon. Doubled braces are fmt's escape for single ones.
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
    // The checked label and pattern are used from here on, since the arguments may carry blanks
    // that would not compare equal to the registry's texts.
    store::mark::Checked checked = TRY(store::mark::check(db, label, pattern));
    Regex compiled = TRY(registry::pattern(checked.pattern));
    nlohmann::json json = TRY(store::registry::to_json(db));
    TRY(store::registry::with_party_alias(json, checked.label, checked.pattern));
    registry::Registry changed = TRY(registry::Registry::from_json(json));
    // The book as it would load with the mark stored: the same texts, every alias judged anew.
    Book after = TRY(Book::load(db, changed));
    std::size_t index = new_alias(changed, checked.pattern, checked.label);
    bool found = index < changed.aliases.size();
    // An alias that was not found has no flags; testing `found` first keeps an index past the end
    // out of both vectors.
    bool kept = !found || (!after.aliases_refused[index] && !after.aliases_aside[index] &&
                           !after.sets_aside_more_than(book, index));
    TRY(judge::save_check(
        checked.pattern, compiled,
        [&](std::string_view text) { return judge::alias_look(compiled, checked.label, text, text.size()); }, kept,
        book.longest_text()));

    WithIds out;
    Probe probe(compiled);
    std::map<std::string, std::uint64_t> taken;
    // Walking from the end puts the newest samples first. The test comes before the decrement, so
    // index 0 is still visited and the unsigned counter is never used below zero.
    for (std::size_t i = book.ops.size(); i-- > 0;) {
        const Op& op = book.ops[i];
        std::string_view party = after.ops[i].party();
        if (party != checked.label) {
            // The new pattern matches, yet another party or none holds the operation in the
            // changed book. Operations the label did get are not probed at all.
            if (probe.matches(op.stored_description()))
                ++taken[party.empty() ? std::string(kNoParty) : std::string(party)];
            continue;
        }
        if (op.party() == checked.label) {
            // Counts whatever the label holds in both books, including operations it has through
            // its other aliases and that the new pattern does not match.
            ++out.preview.already;
        } else {
            ++out.preview.gain;
            // Every gained id is kept, while the samples stop at six.
            out.gained.insert(op.id);
            if (out.preview.samples.size() < kSamples) out.preview.samples.push_back(sample_of(op));
        }
    }
    out.preview.taken = taken_rows(taken);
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

// The JSON library picks to_json by argument type, so the two vectors are written by the overloads
// for MarkTaken and MarkSample.
void to_json(Json& out, const MarkPreview& v) {
    out = Json{{"gain", v.gain}, {"already", v.already}, {"taken", v.taken}, {"samples", v.samples}};
}

}  // namespace vornelok::view::mark
