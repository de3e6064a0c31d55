/*
 * Builds the category list for display from three sources: the rules read from the database, the
 * book's own category list, and per-category counts over a freshly classified copy of the
 * operations. Rules are grouped by category id, while counts are found by category name, since
 * operations carry names. The book's list drives the final loop and so sets the order of the
 * answer.
 */
#include "core/view/categories.hpp"

#include <map>

#include "core/shared_text.hpp"
#include "core/view/query.hpp"

namespace vornelok::view::categories {

namespace {

// The row reader takes these columns by position, so their order matters. Descending ids put the
// newest rule first, and grouping by push_back keeps that order inside each category.
constexpr auto kRules = R"sql(SELECT id, category, pattern FROM category_rule ORDER BY id DESC)sql";

struct Count {
    std::uint64_t operations = 0;
    std::uint64_t manual = 0;
};

// The counts by category name, numbered by `names`; the names point into `ops`.
std::vector<Count> counts(const std::vector<ledger::book::Op>& ops, TextIndex& names) {
    std::vector<Count> by_name;
    for (const auto& op : ops) {
        if (op.category.empty()) continue;
        auto [at, added] = names.add(op.category);
        // The vector grows in step with the index, so the number `names` gives a category is its
        // place here.
        if (added) by_name.emplace_back();
        Count& count = by_name[at];
        ++count.operations;
        if (op.manual) ++count.manual;
    }
    return by_name;
}

}  // namespace

Result<std::vector<CategoryView>> categories(const store::sqlite::Connection& db, const ledger::book::Book& book) {
    struct Row {
        std::int64_t category;
        CategoryRuleView rule;
    };
    auto rows = TRY(query(db, kRules, {}, [](const store::sqlite::Query& q) -> Result<Row> {
        return Row{TRY(q.integer(1)), {TRY(q.integer(0)), TRY(q.text(2))}};
    }));
    std::map<std::int64_t, std::vector<CategoryRuleView>> rules;
    for (Row& row : rows) rules[row.category].push_back(std::move(row.rule));

    // Declared before `names`, which points into these texts and must not outlive them.
    std::vector<ledger::book::Op> ops = book.classified();
    TextIndex names;
    std::vector<Count> by_name = counts(ops, names);
    std::vector<CategoryView> out;
    for (const category::Category& c : book.categories.list) {
        CategoryView view{.id = c.id, .name = std::string(c.name), .kind = std::string(c.kind.text()), .code = plain(c.code)};
        if (auto found = rules.find(c.id); found != rules.end()) view.rules = std::move(found->second);
        // A category without operations is not in the index and keeps zero counts.
        if (auto found = names.find(c.name)) {
            view.operations = by_name[*found].operations;
            view.manual = by_name[*found].manual;
        }
        out.push_back(std::move(view));
    }
    return out;
}

void to_json(Json& out, const CategoryRuleView& v) { out = Json{{"id", v.id}, {"pattern", v.pattern}}; }

void to_json(Json& out, const CategoryView& v) {
    out = Json{{"id", v.id},       {"name", v.name},   {"kind", v.kind},
               {"code", nullable(v.code)}, {"rules", v.rules}, {"operations", v.operations},
               {"manual", v.manual}};
}

}  // namespace vornelok::view::categories
