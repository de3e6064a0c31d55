#include "core/registry.hpp"

#include <algorithm>
#include <cctype>

#include "core/accounts.hpp"
#include "core/regex_syntax.hpp"
#include "core/sys/workers.hpp"
#include "core/text.hpp"

namespace vornelok::registry {

namespace {

using nlohmann::json;

constexpr std::string_view kPhone = "phone:";
constexpr std::string_view kRegex = "re:";
constexpr std::string_view kPhoneSeparator = R"([\s\-()]*)";
constexpr std::size_t kPhoneDigits = 10;
constexpr std::string_view kCardWord = "карта ";       // a legacy holder prefix, cut off
constexpr std::string_view kDefaultCard = "default";  // the old default-holder row, ignored
constexpr std::size_t kCardTail = 4;
constexpr std::string_view kUnclassified = "счёт";
// What compiling patterns costs, in bytes of pattern text: a pattern's measured form costs its
// compilers a few microseconds a byte, and as much as some tens of bytes besides however short it
// is; a thread is started for a couple of milliseconds' work at least.
constexpr std::size_t kPatternSetUpBytes = 32;
constexpr std::size_t kPatternBytesPerThread = 512;
constexpr std::size_t kMostCompilers = 8;
// The patterns a thread compiles before the batch is taken: a batch of small patterns on eight
// threads holds some 3.5 MB beyond the room, and a thread is started per batch, not per pattern.
constexpr std::size_t kPatternsPerThreadBatch = 64;

// Only the ASCII digits count: "8(916)123-45-67" and "+7 916 1234567" name the same phone, by
// its last ten digits.
std::string phone_digits(std::string_view number) {
    std::string digits;
    for (char c : number)
        if (c >= '0' && c <= '9') digits.push_back(c);
    if (digits.size() > kPhoneDigits) digits.erase(0, digits.size() - kPhoneDigits);
    return digits;
}

Result<std::string> phone_pattern(std::string_view number) {
    std::string digits = phone_digits(number);
    if (digits.empty()) return fail("в номере телефона нет цифр");
    std::string joined;
    for (char c : digits) {
        if (!joined.empty()) joined += kPhoneSeparator;
        joined.push_back(c);
    }
    return fmt::format(R"((?<!\d)(?:(?:\+?7|8|007){})?{}(?!\d))", kPhoneSeparator, joined);
}

Result<std::string> source(std::string_view alias) {
    if (alias.starts_with(kPhone)) return phone_pattern(alias.substr(kPhone.size()));
    if (alias.starts_with(kRegex)) return "(?i)" + std::string(alias.substr(kRegex.size()));
    return "(?i)" + Regex::escape(alias);
}



std::vector<std::string> aliases_of(const json& object) {
    const json& v = member(object, "aliases");
    return v.is_array() ? strings(v) : std::vector<std::string>{};
}

const json& array_of(const json& object, std::string_view key) {
    static const json empty = json::array();
    const json& v = member(object, key);
    return v.is_array() ? v : empty;
}

bool all_foldable(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        text::CodePoint c = text::decode(text, at);
        if (!text::simply_folded(c.value)) return false;
        at += c.size;
    }
    return true;
}

// Whether a pattern is one branch: no "|" outside brackets and groups. A comment of the extended
// syntax ("#" outside brackets up to the line's end, which may hide a bracket or a group's end)
// counts as unsure.
bool single_branch(std::string_view pattern) {
    regex_syntax::Syntax syntax(pattern);
    for (std::size_t at = 0; at < syntax.size();) {
        char c = syntax.at(at);
        if (c == '#') return false;
        at = c == '\\' || c == '[' ? syntax.item_end(at) : at + 1;
    }
    return syntax.alternative_end(0) >= syntax.size();
}

// Text that every match of a user's pattern begins with (after an opening "^" or "\b"): its
// leading run of plain characters, less the last one when a quantifier may leave it out. Empty
// when the pattern has alternatives or anything this reading is unsure of.
std::string required_literal(std::string_view pattern) {
    if (!single_branch(pattern)) return {};
    regex_syntax::Syntax syntax(pattern);
    std::size_t at = pattern.starts_with('^') ? 1 : pattern.starts_with("\\b") ? 2 : 0;
    std::string literal;
    std::size_t last = 0;  // bytes of the last character taken
    while (at < syntax.size()) {
        std::size_t end = syntax.item_end(at);
        std::optional<std::string_view> c = syntax.literal(at, end, "^$.|?*+()[]{}");
        if (!c) break;
        literal += *c;
        last = c->size();
        at = end;
    }
    if (std::string_view("?*{").find(syntax.at(at)) != std::string_view::npos) literal.resize(literal.size() - last);
    return literal;
}

// A text must hold `literal`, letter case aside.
Needs folded_needs(std::string_view literal) {
    Needs needs;
    needs.folded = text::lower(literal);
    for_each_char_pair(needs.folded, [&](std::uint16_t pair) { needs.pairs.push_back(pair); });
    return needs;
}

// The filter of one alias: a plain alias must occur in the lower-cased text, and so must the
// leading plain text of a pattern (patterns match regardless of case); a phone alias of digits
// needs as many digits.
Needs needs_of(std::string_view alias) {
    Needs needs;
    if (alias.starts_with(kPhone)) {
        std::string_view number = alias.substr(kPhone.size());
        std::size_t length = text::length(number);
        bool digits = std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (digits) needs.digits = std::min(length, kPhoneDigits);
        needs.digit_run = phone_digits(number);
        return needs;
    }
    if (alias.starts_with(kRegex)) {
        std::string literal = required_literal(alias.substr(kRegex.size()));
        return literal.empty() ? needs : folded_needs(literal);
    }
    return all_foldable(alias) ? folded_needs(alias) : needs;
}

struct Entry {
    std::size_t length;
    std::string alias;
    std::string label;
    std::size_t collected;
};

void collect(std::vector<Entry>& entries, std::string alias, const std::string& label) {
    // An empty pattern would match every text and make its label the counterparty of everything.
    if (alias.empty()) return;
    std::size_t length = text::length(alias);
    entries.push_back({length, std::move(alias), label, entries.size()});
}

void read_accounts(const json& value, Registry& r, std::vector<Entry>& entries) {
    for (const json& item : array_of(value, "accounts")) {
        Account a{text_of(item, "bank"), text_of(item, "number"), text_of(item, "folder"), text_of(item, "name"),
                  flag_of(item, "archived")};
        collect(entries, a.number, a.name);
        for (std::string& alias : aliases_of(item)) collect(entries, std::move(alias), a.name);
        std::string number = a.number;
        r.accounts.insert_or_assign(std::move(number), std::move(a));
    }
}

void read_parties(const json& value, Registry& r, std::vector<Entry>& entries) {
    for (const json& party : array_of(value, "parties")) {
        std::string label = text_of(party, "label");
        const json& incoming = member(party, "incoming");
        if (incoming.is_string() && incoming.get<std::string>() == "refund") r.refund.push_back(label);
        const json& category = member(party, "category");
        if (category.is_string()) r.party_categories.emplace_back(label, category.get<std::string>());
        const json& untracked = member(party, "untracked");
        if (untracked.is_boolean() && untracked.get<bool>()) r.untracked.emplace_back(label, text_of(party, "bank"));
        for (std::string& alias : aliases_of(party)) collect(entries, std::move(alias), label);
    }
    std::sort(r.refund.begin(), r.refund.end());
    std::sort(r.untracked.begin(), r.untracked.end());
}

void read_cards(const json& value, Registry& r) {
    const json& cards = member(value, "cards");
    if (!cards.is_object()) return;
    for (const auto& [tail, item] : cards.items()) {
        std::string_view holder = item.is_string() ? item.get_ref<const std::string&>() : std::string_view();
        if (holder.starts_with(kCardWord)) holder.remove_prefix(kCardWord.size());
        holder = text::trim(holder);
        if (tail == kDefaultCard || holder.empty()) continue;
        r.cards.insert_or_assign(tail, std::string(holder));
    }
}

// Byte offset where the last `count` code points of `text` begin.
std::size_t last_code_points(std::string_view text, std::size_t count) {
    std::vector<std::size_t> starts;
    for (std::size_t at = 0; at < text.size(); at += text::decode(text, at).size) starts.push_back(at);
    return starts.size() <= count ? 0 : starts[starts.size() - count];
}

// The character pairs of a folded alias as `for_each_char_pair` reads them, each with whether
// both of its characters are letters (ASCII or Cyrillic): pairs with a digit, a space or a sign
// are common in statements, so they make poor keys.
std::vector<std::pair<std::uint16_t, bool>> pairs_of(std::string_view folded) {
    std::vector<bool> letters;
    for (std::size_t at = 0; at < folded.size();) {
        auto lead = static_cast<unsigned char>(folded[at]);
        std::size_t end = pair_char_end(folded, at);
        letters.push_back(lead < 0x80 ? std::isalpha(lead) != 0 : end - at == 2 && lead >= 0xD0 && lead <= 0xD3);
        at = end;
    }
    std::vector<std::pair<std::uint16_t, bool>> out;
    for_each_char_pair(folded, [&](std::uint16_t pair) {
        std::size_t second = out.size() + 1;
        out.emplace_back(pair, letters[second - 1] && letters[second]);
    });
    return out;
}

// The key of each alias with pairs: a pair of two letters if it has one, then the pair that the
// fewest aliases share, so that a text holding a key looks at few aliases.
std::vector<std::optional<std::uint16_t>> keys_of(const std::vector<Alias>& aliases) {
    std::vector<std::vector<std::pair<std::uint16_t, bool>>> pairs;
    std::vector<std::uint32_t> sharing(AliasIndex::kPairs, 0);
    for (const Alias& alias : aliases) {
        pairs.push_back(alias.needs.pairs.empty() ? std::vector<std::pair<std::uint16_t, bool>>{}
                                                  : pairs_of(alias.needs.folded));
        std::vector<std::uint16_t> seen;
        for (auto [pair, letters] : pairs.back())
            if (std::ranges::find(seen, pair) == seen.end()) seen.push_back(pair);
        for (std::uint16_t pair : seen) ++sharing[pair];
    }
    std::vector<std::optional<std::uint16_t>> keys;
    for (const auto& own : pairs) {
        auto cost = [&](const std::pair<std::uint16_t, bool>& p) { return std::pair(!p.second, sharing[p.first]); };
        auto best = std::ranges::min_element(own, {}, cost);
        keys.push_back(best == own.end() ? std::nullopt : std::optional(best->first));
    }
    return keys;
}

}  // namespace

AliasIndex AliasIndex::of(const std::vector<Alias>& aliases) {
    AliasIndex index;
    index.aliases = aliases.size();
    index.always.assign((aliases.size() + 63) / 64, 0);
    std::vector<std::optional<std::uint16_t>> keys = keys_of(aliases);
    index.starts.assign(kPairs + 1, 0);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (!keys[i]) {
            index.always[i / 64] |= std::uint64_t{1} << (i % 64);
            continue;
        }
        index.keyed[*keys[i] / 64] |= std::uint64_t{1} << (*keys[i] % 64);
        ++index.starts[*keys[i] + 1];
    }
    for (std::size_t p = 1; p <= kPairs; ++p) index.starts[p] += index.starts[p - 1];
    index.members.resize(index.starts[kPairs]);
    std::vector<std::uint32_t> filled(index.starts.begin(), index.starts.end() - 1);
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (keys[i]) index.members[filled[*keys[i]]++] = static_cast<std::uint32_t>(i);
    return index;
}

const json& member(const json& object, std::string_view key) {
    static const json absent;
    if (!object.is_object()) return absent;
    auto it = object.find(key);
    return it == object.end() ? absent : *it;
}

std::string text_of(const json& object, std::string_view key) {
    const json& v = member(object, key);
    return v.is_string() ? v.get<std::string>() : std::string();
}

bool flag_of(const json& object, std::string_view key) {
    const json& v = member(object, key);
    return v.is_boolean() && v.get<bool>();
}

Result<Regex> pattern(std::string_view alias) {
    auto text = source(alias);
    if (!text) return fail("псевдоним справочника не разобран: {}", text.error());
    auto compiled = Regex::compile(*text, {.user = true});
    if (!compiled) return fail("псевдоним справочника не разобран: {}", compiled.error());
    return compiled;
}

Status compile_each(std::span<const std::string_view> texts, Result<Regex> (*compile)(std::string_view),
                    const std::function<void(Regex)>& take) {
    std::size_t bytes = 0;
    for (std::string_view text : texts) bytes += text.size() + kPatternSetUpBytes;
    // A thread takes every n-th pattern of a batch, not a stretch of them: a person's long patterns
    // come together in the list.
    std::size_t threads = sys::workers_for(bytes, kPatternBytesPerThread, kMostCompilers);
    std::size_t batch = threads * kPatternsPerThreadBatch;
    std::vector<std::optional<Result<Regex>>> compiled;
    for (std::size_t first = 0; first < texts.size(); first += batch) {
        std::span<const std::string_view> now = texts.subspan(first, std::min(batch, texts.size() - first));
        compiled.assign(now.size(), std::nullopt);
        sys::split(threads, threads, [&](std::size_t thread, std::size_t, std::size_t) {
            for (std::size_t i = thread; i < now.size(); i += threads) compiled[i] = compile(now[i]);
        });
        for (std::optional<Result<Regex>>& one : compiled) {
            if (!*one) return fail(std::move(one->error()));
            take(std::move(**one));
        }
    }
    return {};
}

std::string replace_all(std::string_view text, const Regex& pattern, std::string_view replacement) {
    return pattern.replace_all(text, replacement);
}

std::vector<std::string> strings(const nlohmann::json& array) {
    std::vector<std::string> out;
    if (!array.is_array()) return out;
    for (const nlohmann::json& item : array)
        if (item.is_string()) out.push_back(item.get<std::string>());
    return out;
}

std::size_t Alias::footprint() const {
    std::size_t own = sizeof(Alias) + label.capacity() + text.capacity() + needs.folded.capacity() +
                      needs.digit_run.capacity() + needs.pairs.capacity() * sizeof(std::uint16_t) +
                      needs.run_or.pairs.capacity() * sizeof(std::uint16_t) +
                      needs.one_of.capacity() * sizeof(Literal);
    for (const Literal& literal : needs.one_of) own += literal.pairs.capacity() * sizeof(std::uint16_t);
    return own + pattern.footprint();
}

std::string Account::kind() const {
    auto cls = accounts::classify(number);
    return cls ? cls->kind : std::string(kUnclassified);
}

Result<Registry> Registry::from_json(const json& value, judge::Room room) {
    Registry r;
    std::vector<Entry> entries;
    read_accounts(value, r, entries);
    const json& owner = member(value, "owner");
    r.owner = text_of(owner, "label");
    for (std::string& alias : aliases_of(owner)) collect(entries, std::move(alias), r.owner);
    read_parties(value, r, entries);
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.length > b.length; });
    std::vector<std::string_view> texts;
    for (const Entry& e : entries) texts.push_back(e.alias);
    r.aliases.reserve(entries.size());
    TRY(compile_each(texts, pattern, [&](Regex compiled) {
        Entry& e = entries[r.aliases.size()];
        r.aliases.push_back({std::move(compiled), std::move(e.label), needs_of(e.alias), std::move(e.alias), e.collected});
        for (std::size_t away : room.admit(r.aliases.size() - 1, r.aliases.back().entrant()))
            r.aliases[away].pattern.release();
    }));
    r.alias_index = AliasIndex::of(r.aliases);
    read_cards(value, r);
    return r;
}

std::string Registry::card_label(std::optional<std::string_view> card) const {
    if (!card || card->empty()) return {};
    std::string_view tail = card->substr(last_code_points(*card, kCardTail));
    auto it = cards.find(std::string(tail));
    if (it == cards.end()) return fmt::format("…{}", tail);
    return fmt::format("{} …{}", it->second, tail);
}

bool Registry::is_class_label(std::string_view label) { return label.starts_with('<'); }

}  // namespace vornelok::registry
