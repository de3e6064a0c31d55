// Test support: the book of a test database, loaded with a registry given as JSON text, and days
// written as "%Y-%m-%d".
#pragma once

#include <string_view>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/date.hpp"
#include "core/ledger/book.hpp"
#include "core/registry.hpp"
#include "core/testing/db.hpp"

namespace vornelok::testing {

inline Date day(const char* text) { return *date::parse_ymd(text); }

inline ledger::book::Book load_book(const TestDb& t, std::string_view registry_json = "{}") {
    auto registry = registry::Registry::from_json(nlohmann::json::parse(registry_json));
    EXPECT_TRUE(registry) << (registry ? "" : registry.error());
    auto book = ledger::book::Book::load(t.db(), *registry);
    EXPECT_TRUE(book) << (book ? "" : book.error());
    return std::move(*book);
}

}  // namespace vornelok::testing
