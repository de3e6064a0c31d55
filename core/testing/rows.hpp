// Test support for edits: one value of a query and whole tables as text, to compare what an edit
// and its undo leave behind.
#pragma once

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "core/store/sqlite.hpp"

namespace vornelok::testing {

// The first column of the first row as text: "NULL" for null, "нет строки" without a row.
inline std::string scalar(const store::sqlite::Connection& db, std::string_view sql) {
    auto q = db.prepare(sql);
    EXPECT_TRUE(q) << q.error();
    if (!q) return "";
    auto row = q->step();
    EXPECT_TRUE(row) << row.error();
    if (!row || !*row) return "нет строки";
    if (q->is_null(0)) return "NULL";
    if (auto text = q->text(0)) return *text;
    if (auto number = q->integer(0)) return std::to_string(*number);
    return "?";
}

// Every row of `table` (a constant of the test), each value quoted, in rowid order.
inline std::string rows(const store::sqlite::Connection& db, std::string_view table) {
    std::string name(table);
    std::string columns = scalar(db, "SELECT group_concat('quote(\"' || name || '\")', ' || '','' || ') FROM "
                                     "pragma_table_info('" + name + "')");
    return scalar(db, "SELECT COALESCE(group_concat(r, '|'), '') FROM (SELECT rowid || ':' || " + columns +
                          " AS r FROM " + name + " ORDER BY rowid)");
}

// The rows of several tables, one line each.
inline std::string tables(const store::sqlite::Connection& db, std::initializer_list<std::string_view> names) {
    std::string out;
    for (std::string_view name : names) out += std::string(name) + "=" + rows(db, name) + "\n";
    return out;
}

}  // namespace vornelok::testing
