#include "core/ledger/report.hpp"

#include <gtest/gtest.h>

#include "core/testing/db.hpp"

namespace vornelok::ledger::report {
namespace {

using testing::TestDb;

Date day(const char* text) { return *date::parse_ymd(text); }

std::string show(const Result<Gaps>& gaps) {
    if (!gaps) return "error: " + gaps.error();
    std::string out;
    for (const auto& [account, spans] : *gaps) {
        out += account + ":";
        for (auto [first, last] : spans) out += " " + date::ymd(first) + ".." + date::ymd(last);
        out += ";";
    }
    return out;
}

TEST(CoverageGaps, ListsUncoveredStretchesPerAccount) {
    struct Statement {
        const char* account;
        const char* from;
        const char* to;
        std::optional<std::string> opening;
    };
    struct Case {
        const char* name;
        std::vector<Statement> statements;
        const char* start;
        const char* end;
        const char* want;
    };
    for (const Case& c : std::vector<Case>{
             {"hole and tail", {{"a", "2024-01-01", "2024-01-31", "5.00"}, {"a", "2024-02-10", "2024-02-29", "1.00"}},
              "2024-01-01", "2024-03-31", "a: 2024-02-01..2024-02-09 2024-03-01..2024-03-31;"},
             {"opened with zero", {{"a", "2024-03-01", "2024-03-31", "0.00"}}, "2024-01-01", "2024-03-31", ""},
             {"opened with a kopeck", {{"a", "2024-03-01", "2024-03-31", "0.01"}}, "2024-01-01", "2024-03-31",
              "a: 2024-01-01..2024-02-29;"},
             {"overlap", {{"a", "2024-01-01", "2024-02-15", "0.00"}, {"a", "2024-02-01", "2024-03-31", "3.00"}},
              "2024-01-01", "2024-03-31", ""},
             {"ended before start", {{"a", "2023-01-01", "2023-12-31", "0.00"}, {"a", "2024-01-01", "2024-03-31", "1.00"}},
              "2024-01-01", "2024-03-31", ""},
             {"leap february", {{"a", "2024-01-01", "2024-02-28", std::nullopt}}, "2024-01-01", "2024-03-01",
              "a: 2024-02-29..2024-03-01;"},
             {"two accounts", {{"a", "2024-01-01", "2024-03-31", "1.00"}, {"b", "2024-01-05", "2024-03-31", "1.00"}},
              "2024-01-01", "2024-03-31", "b: 2024-01-01..2024-01-04;"},
         }) {
        SCOPED_TRACE(c.name);
        TestDb t;
        t.account("a");
        t.account("b");
        t.account("none");
        for (const Statement& s : c.statements) t.statement(s.account, s.account, s.from, s.to, s.opening);
        EXPECT_EQ(show(coverage_gaps(t.db(), day(c.start), day(c.end))), c.want);
    }
}

}  // namespace
}  // namespace vornelok::ledger::report
