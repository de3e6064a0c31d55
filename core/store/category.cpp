#include "core/store/category.hpp"

#include <cstdint>
#include <optional>

#include "core/category/categories.hpp"
#include "core/category/seeds.hpp"

namespace vornelok::store::category {

namespace seeds = vornelok::category::seeds;

namespace {

constexpr std::string_view kInsertCategory = R"sql(
    INSERT INTO category(code, name, kind, position) VALUES (?, ?, ?, ?))sql";

constexpr std::string_view kInsertRule = R"sql(
    INSERT INTO category_rule(category, pattern) VALUES (?, ?))sql";

constexpr std::string_view kSalaryParties = R"sql(
    UPDATE party SET category = (SELECT id FROM category WHERE code = 'salary'), incoming = NULL
    WHERE incoming = 'salary')sql";

constexpr std::string_view kCategoryByName = R"sql(
    SELECT id FROM category WHERE name = ?)sql";

constexpr std::string_view kAppendCategory = R"sql(
    INSERT INTO category(name, kind, position)
    VALUES (?, ?, (SELECT COALESCE(MAX(position), 0) + 1 FROM category)))sql";

Result<std::optional<std::int64_t>> category_by_name(const sqlite::Connection& db, std::string_view name) {
    auto query = TRY(db.prepare(kCategoryByName));
    TRY(query.bind_all(name));
    if (!TRY(query.step())) return std::nullopt;
    return TRY(query.integer(0));
}

}  // namespace

Status seed(const sqlite::Connection& db) {
    std::int64_t position = 0;
    for (const seeds::Base& row : seeds::base()) {
        TRY(db.run(kInsertCategory, row.code, row.name, row.kind.text(), position++));
        std::int64_t id = db.last_insert_rowid();
        if (row.rule) TRY(db.run(kInsertRule, id, *row.rule));
    }
    return db.run(kSalaryParties);
}

Status seed_v4(const sqlite::Connection& db) {
    for (const seeds::Addition& row : seeds::additions()) {
        std::optional<std::int64_t> id = TRY(category_by_name(db, row.name));
        if (!id) {
            if (!row.create) continue;
            TRY(db.run(kAppendCategory, row.name, row.kind.text()));
            id = db.last_insert_rowid();
        }
        TRY(vornelok::category::rule_regex(row.rule));
        TRY(db.run(kInsertRule, *id, row.rule));
    }
    return {};
}

}  // namespace vornelok::store::category
