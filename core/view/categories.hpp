// The categories of the directory: each with its rules (newest first) and how many operations of
// the book it holds now, of them how many by the user's hand choice.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/ledger/book.hpp"
#include "core/result.hpp"
#include "core/store/sqlite.hpp"
#include "core/view/json.hpp"

namespace vornelok::view::categories {

struct CategoryRuleView {
    std::int64_t id = 0;
    std::string pattern = {};
};

struct CategoryView {
    std::int64_t id = 0;
    std::string name = {};
    std::string kind = {};
    std::optional<std::string> code = {};
    std::vector<CategoryRuleView> rules = {};
    std::uint64_t operations = 0;
    std::uint64_t manual = 0;
};

// In the book's display order; classifies a copy of the whole book once.
Result<std::vector<CategoryView>> categories(const store::sqlite::Connection& db, const ledger::book::Book& book);

void to_json(Json& out, const CategoryRuleView& v);
void to_json(Json& out, const CategoryView& v);

}  // namespace vornelok::view::categories
