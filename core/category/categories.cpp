/*
 * Builds the set of categories, rules and manual choices, and answers which category a text, party
 * or operation belongs to. load() reads them from the database, or returns seeded() when the table
 * is absent; both leave the rules newest first, and rule_at() depends on that because it stops at
 * the first match. Rules, parties and manual choices refer to categories by position, so the list
 * may grow at its end but must not be reordered or shortened. The with_ methods change a copy and
 * leave the original as it was.
 */
#include "core/category/categories.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unordered_set>

#include "core/category/seeds.hpp"
#include "core/registry.hpp"
#include "core/store.hpp"

namespace vornelok::category {

namespace sqlite = store::sqlite;

namespace {

constexpr std::string_view kMccPrefix = "mcc:";

constexpr std::string_view kHasCategoryTable = R"sql(
    SELECT EXISTS(SELECT 1 FROM sqlite_master WHERE name = 'category'))sql";

constexpr std::string_view kSelectCategories = R"sql(
    SELECT id, code, name, kind FROM category ORDER BY position, id)sql";

// Descending ids put the newest rule first, the order rule_at() needs, since load() appends rows
// as they come.
constexpr std::string_view kSelectRules = R"sql(
    SELECT category, pattern, id FROM category_rule ORDER BY id DESC)sql";

constexpr std::string_view kSelectManuals = R"sql(
    SELECT account, fp, category FROM op_category)sql";

// Only the characters 0 to 9 pass, so the digits can go into the pattern unescaped. For 5411 the
// word boundaries around MCC5411 keep it from matching inside MCC54111 or XMCC5411.
Result<Regex> mcc_regex(std::string_view digits) {
    bool only_digits = !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) {
        return c >= '0' && c <= '9';
    });
    if (!only_digits) return fail("mcc: — четыре цифры, например mcc:5411");
    auto compiled = Regex::compile(fmt::format(R"(\bMCC{}\b)", digits), {.user = true});
    if (!compiled) return fail("правило: {}", compiled.error());
    return compiled;
}

// The search resumes after the inserted text, so a replacement that contains the searched word is
// not replaced again. The searched word must not be empty, or the loop would not end.
std::string replace_word(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The seed tables always compile; a rule of theirs that does not is a defect of the program.
Regex seed_rule(std::string_view rule) {
    auto compiled = rule_regex(rule);
    if (!compiled) {
        std::fprintf(stderr, "правило по умолчанию не разобрано: %s\n", compiled.error().c_str());
        std::abort();
    }
    return std::move(*compiled);
}

Result<bool> has_category_table(const sqlite::Connection& db) {
    auto query = TRY(db.prepare(kHasCategoryTable));
    TRY(query.step());
    return TRY(query.integer(0)) != 0;
}

}  // namespace

std::size_t Rule::footprint() const {
    std::size_t own = sizeof(Rule) + text.capacity() + literals.pairs.capacity() * sizeof(std::uint16_t) +
                      literals.any_of.capacity() * sizeof(std::string);
    for (const std::string& literal : literals.any_of) own += literal.capacity();
    return own + pattern.footprint();
}

// Ages count down along the list: of three rules, the first gets 3 and the last 1. The total must
// be that of the finished list, so load() passes the number of stored rows while its own list is
// still growing.
judge::Entrant entrant(const Rule& rule, std::size_t r, std::size_t rules) {
    return {.runnable = rule.pattern.runnable(),
            .age = rules - r,
            .builtin = builtin(rule.text),
            .footprint = rule.footprint()};
}

// Compares by text alone, so a person's rule spelled exactly like a seed counts as built in too.
// The set is filled on the first call and holds views, so the seed texts must outlive it.
bool builtin(std::string_view rule) {
    static const std::unordered_set<std::string_view> own = [] {
        std::unordered_set<std::string_view> out;
        for (const seeds::Base& row : seeds::base())
            if (row.rule) out.insert(*row.rule);
        for (const seeds::Addition& row : seeds::additions()) out.insert(row.rule);
        return out;
    }();
    return own.contains(rule);
}

// The prefix is case-sensitive: MCC:5411 misses it and goes to the registry as plain text. The
// registry words its errors for aliases, so the term is swapped for the one that fits category
// rules.
Result<Regex> rule_regex(std::string_view rule) {
    if (rule.starts_with(kMccPrefix)) return mcc_regex(rule.substr(kMccPrefix.size()));
    auto compiled = registry::pattern(rule);
    if (!compiled) return fail(replace_word(compiled.error(), "псевдоним справочника", "правило категории"));
    return compiled;
}

Result<Categories> Categories::load(const sqlite::Connection& db, judge::Room room) {
    if (!TRY(has_category_table(db))) return seeded();
    Categories out;
    // Maps database ids to positions in the list; rules and manual choices are resolved through
    // it, so categories are read first.
    std::map<std::int64_t, std::size_t> index;
    auto categories = TRY(db.prepare(kSelectCategories));
    while (TRY(categories.step())) {
        std::int64_t id = TRY(categories.integer(0));
        std::optional<std::string> code = TRY(categories.optional_text(1));
        std::string name = TRY(categories.text(2));
        Kind kind = TRY(Kind::parse(TRY(categories.text(3))));
        index.emplace(id, out.list.size());
        out.list.push_back(Category{.id = id, .code = std::move(code), .name = std::move(name), .kind = kind});
    }
    struct Stored {
        std::size_t category;
        std::string text;
        std::int64_t id;
    };
    std::vector<Stored> stored;
    auto rules = TRY(db.prepare(kSelectRules));
    while (TRY(rules.step())) {
        auto found = index.find(TRY(rules.integer(0)));
        // A rule whose category is gone is dropped before compiling, so even a broken pattern
        // there cannot fail the load.
        if (found == index.end()) continue;
        stored.push_back({found->second, TRY(rules.text(1)), TRY(rules.integer(2))});
    }
    // These views point into the stored rows, so no row may be added from here on.
    std::vector<std::string_view> texts;
    for (const Stored& rule : stored) texts.push_back(rule.text);
    out.rules.reserve(stored.size());
    // A rule's place is taken from the list's size, so patterns must arrive in the order of the
    // texts, one for each, to be paired with the right category, text and id.
    TRY(registry::compile_each(texts, rule_regex, [&](Regex pattern) {
        std::size_t r = out.rules.size();
        out.rules.push_back(Rule(std::move(pattern), stored[r].category, std::move(stored[r].text)));
        out.rules.back().id = stored[r].id;
        // The places returned may name earlier rules. Only the pattern is released; the rule stays
        // in the list, so positions remain valid.
        for (std::size_t away : room.admit(r, entrant(out.rules.back(), r, stored.size())))
            out.rules[away].pattern.release();
    }));
    auto manuals = TRY(db.prepare(kSelectManuals));
    while (TRY(manuals.step())) {
        auto found = index.find(TRY(manuals.integer(2)));
        if (found == index.end()) continue;
        std::string folder = TRY(manuals.text(0));
        std::string fp = TRY(manuals.text(1));
        out.manuals.insert_or_assign({std::move(folder), std::move(fp)}, found->second);
    }
    return out;
}

Categories Categories::seeded() {
    Categories out;
    for (const seeds::Base& row : seeds::base()) {
        std::size_t at = out.list.size();
        out.list.push_back(Category{.id = static_cast<std::int64_t>(at + 1),
                                    .code = row.code ? std::optional<std::string>(*row.code) : std::nullopt,
                                    .name = std::string(row.name),
                                    .kind = row.kind});
        if (row.rule) out.rules.push_back(Rule(seed_rule(*row.rule), at, std::string(*row.rule)));
    }
    // An addition whose name is already listed joins that category, and its own kind is not used.
    // A new name goes to the end: with 30 categories listed it gets position 30 and id 31.
    for (const seeds::Addition& row : seeds::additions()) {
        const Category* existing = out.by_name(row.name);
        // The position is worked out before push_back, which may move the list and leave the
        // pointer dangling.
        std::size_t at = existing ? static_cast<std::size_t>(existing - out.list.data()) : out.list.size();
        if (!existing)
            out.list.push_back(Category{.id = static_cast<std::int64_t>(at + 1),
                                        .code = std::nullopt,
                                        .name = std::string(row.name),
                                        .kind = row.kind});
        out.rules.push_back(Rule(seed_rule(row.rule), at, std::string(row.rule)));
    }
    // Rules were appended oldest first; reversing gives the newest-first order that load() gets
    // from its query.
    std::reverse(out.rules.begin(), out.rules.end());
    return out;
}

// Rules form the outer loop and texts the inner one, so a newer rule matching the second text
// beats an older one matching the first. When given, aside needs a flag for each rule, as it is
// indexed by rule position.
std::optional<std::size_t> Categories::rule_at(std::span<const std::string_view> texts, bool incoming,
                                               const std::vector<char>* aside) const {
    prefilter::Texts folded(texts);
    // A text given twice (the shown text is often the stored one) is tried once.
    auto repeated = [&](std::size_t i) {
        return std::any_of(texts.begin(), texts.begin() + static_cast<std::ptrdiff_t>(i),
                           [&](std::string_view earlier) { return earlier == texts[i]; });
    };
    for (std::size_t r = 0; r < rules.size(); ++r) {
        if ((aside && (*aside)[r]) || !list[rules[r].category].kind.applies(incoming)) continue;
        if (!folded.may_match_any(rules[r].literals)) continue;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            if (texts[i].empty() || repeated(i)) continue;
            auto seen = look(r, texts[i], folded, i, Regex::kWorkPerLook);
            if (seen && seen->outcome == Outcome::yes) return r;
        }
    }
    return std::nullopt;
}

const Category* Categories::rule(std::span<const std::string_view> texts, bool incoming,
                                 const std::vector<char>* aside) const {
    auto at = rule_at(texts, incoming, aside);
    return at ? &list[rules[*at].category] : nullptr;
}

// The text must be the one folded at this index: literals are checked against the folded copy, the
// pattern against the text itself.
std::optional<judge::Seen> Categories::look(std::size_t r, std::string_view text, const prefilter::Texts& folded,
                                            std::size_t index, std::uint64_t most) const {
    if (!folded.may_match(rules[r].literals, index)) return std::nullopt;
    return judge::rule_look(rules[r].pattern, text, most);
}

const Category* Categories::party(std::string_view label) const {
    auto found = parties.find(label);
    return found == parties.end() ? nullptr : &list[found->second];
}

const Category* Categories::manual(std::string_view folder, std::string_view fp) const {
    auto found = manuals.find(std::pair<std::string_view, std::string_view>(folder, fp));
    return found == manuals.end() ? nullptr : &list[found->second];
}

// A category without a code equals no text, not even an empty one.
const Category* Categories::by_code(std::string_view code) const {
    auto found = std::find_if(list.begin(), list.end(), [&](const Category& c) { return c.code == code; });
    return found == list.end() ? nullptr : &*found;
}

const Category* Categories::by_name(std::string_view name) const {
    auto found = std::find_if(list.begin(), list.end(), [&](const Category& c) { return c.name == name; });
    return found == list.end() ? nullptr : &*found;
}

void Categories::set_party(std::string_view label, std::string_view category_name) {
    const Category* category = by_name(category_name);
    if (!category) return;
    parties.insert_or_assign(std::string(label), static_cast<std::size_t>(category - list.data()));
}

std::optional<std::size_t> Categories::index_of(std::int64_t id) const {
    auto found = std::find_if(list.begin(), list.end(), [&](const Category& c) { return c.id == id; });
    if (found == list.end()) return std::nullopt;
    return static_cast<std::size_t>(found - list.begin());
}

Result<Categories> Categories::with_manual(std::string_view folder, std::string_view fp,
                                           std::int64_t category_id) const {
    auto at = index_of(category_id);
    if (!at) return fail("категории нет в справочнике");
    Categories copy = *this;
    copy.manuals.insert_or_assign({std::string(folder), std::string(fp)}, *at);
    return copy;
}

Result<Categories> Categories::with_rule(std::string_view rule, std::int64_t category_id) const {
    auto at = index_of(category_id);
    if (!at) return fail("категории нет в справочнике");
    Regex pattern = TRY(rule_regex(rule));
    Categories copy = *this;
    // Inserting at the front moves the other rules up one place in the copy, so positions and
    // aside flags made for the original do not fit it. The new rule's id stays 0, as it was not
    // read from a row.
    copy.rules.insert(copy.rules.begin(), Rule(std::move(pattern), *at, std::string(rule)));
    return copy;
}

}  // namespace vornelok::category
