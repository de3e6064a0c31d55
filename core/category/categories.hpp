// Categories, their text rules, the categories of whole parties and the categories chosen by
// hand for single operations, loaded from the database into one value that classification
// consults. Rules are tried newest first across all categories; a rule applies only to the
// directions its category's kind allows. Previews work on copies (`with_manual`, `with_rule`).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/category/kind.hpp"
#include "core/category/prefilter.hpp"
#include "core/judge.hpp"
#include "core/regex.hpp"
#include "core/result.hpp"
#include "core/shared_text.hpp"
#include "core/store/sqlite.hpp"

namespace vornelok::category {

// Its name and code are shared with every operation classified into it.
struct Category {
    std::int64_t id = 0;
    std::optional<SharedText> code;  // system categories only ("salary", "own", …)
    SharedText name;
    Kind kind = Kind::spending;
};

// Whether a stored rule is one the program itself writes into every book (core/category/seeds.hpp):
// past the budget, a person's rules go before these.
bool builtin(std::string_view rule);

// Rule syntax: the alias forms ("re:", "phone:", plain text), plus "mcc:" and ASCII digits,
// matched case-sensitively as the word MCC followed by those digits.
Result<Regex> rule_regex(std::string_view rule);

struct Rule {
    Rule(Regex compiled, std::size_t index, std::string stored)
        : pattern(std::move(compiled)),
          category(index),
          text(std::move(stored)),
          literals(prefilter::literals_of(pattern.pattern())) {}

    Regex pattern;
    std::size_t category;  // index into `Categories::list`
    std::string text;      // the rule as stored
    prefilter::Literals literals;
    std::int64_t id = 0;   // its row, when read from a database

    // The bytes the rule holds: its compiled pattern, its texts and literals.
    std::size_t footprint() const;
};

// Rule `r` of `rules` in their order as the judge sees it: the newest rule comes first.
judge::Entrant entrant(const Rule& rule, std::size_t r, std::size_t rules);

// Orders (folder, fingerprint) keys and looks them up by views, without copying the texts.
struct ManualKeyLess {
    using is_transparent = void;
    template <class A, class B>
    bool operator()(const A& a, const B& b) const {
        return std::pair<std::string_view, std::string_view>(a.first, a.second) <
               std::pair<std::string_view, std::string_view>(b.first, b.second);
    }
};

class Categories {
public:
    // Display order: by position, then id.
    std::vector<Category> list;
    // Newest rule first.
    std::vector<Rule> rules;
    // Party label → index into `list`; filled by `set_party`.
    std::map<std::string, std::size_t, std::less<>> parties;
    // (account folder, operation fingerprint) → index into `list`.
    std::map<std::pair<std::string, std::string>, std::size_t, ManualKeyLess> manuals;

    // A database without the category tables gives `seeded()`.
    // The rules past `room` are released as they compile.
    static Result<Categories> load(const store::sqlite::Connection& db, judge::Room room = judge::Room(judge::kNoRoom));
    // The default categories and rules, built in memory the way a new database is seeded.
    static Categories seeded();

    // The newest rule that matches one of `texts` (empty texts never match), as its place in
    // `rules`. A rule that `aside` sets aside (a flag per rule; none: no rule is) is passed over;
    // one that hits its limit on a text does not match that text.
    std::optional<std::size_t> rule_at(std::span<const std::string_view> texts, bool incoming,
                                       const std::vector<char>* aside) const;
    // The category of that rule.
    const Category* rule(std::span<const std::string_view> texts, bool incoming,
                         const std::vector<char>* aside = nullptr) const;
    // Rule `r`'s look at text `index` of `folded` (texts folded once for all rules), a limit past
    // `most` units, or none when the rule's plain text shows it cannot match there.
    std::optional<judge::Seen> look(std::size_t r, std::string_view text, const prefilter::Texts& folded,
                                    std::size_t index, std::uint64_t most) const;
    const Category* party(std::string_view label) const;
    const Category* manual(std::string_view folder, std::string_view fp) const;
    const Category* by_code(std::string_view code) const;
    const Category* by_name(std::string_view name) const;

    // Maps the party to the first category of that name; an unknown name changes nothing.
    void set_party(std::string_view label, std::string_view category_name);

    // Copies with one more manual choice, or one more rule as the newest; "категории нет в
    // справочнике" for an unknown id (checked before the rule).
    Result<Categories> with_manual(std::string_view folder, std::string_view fp, std::int64_t category_id) const;
    Result<Categories> with_rule(std::string_view rule, std::int64_t category_id) const;

private:
    std::optional<std::size_t> index_of(std::int64_t id) const;
};

}  // namespace vornelok::category
