// The answers of the read commands depend on the data alone: not on how many threads share the
// work, not on their timing, and not on what the same process was asked before. Checked through
// the window's command table on a generated book, with VORNELOK_WORKERS standing in for the
// machine's processors.
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/testing/command_folder.hpp"
#include "core/judge.hpp"
#include "core/regex.hpp"
#include "core/testing/pattern_shapes.hpp"
#include "tools/book_data.hpp"

namespace vornelok::determinism_test {
namespace {

namespace fs = std::filesystem;
using tools::book_data::Distinct;

constexpr std::size_t kOperations = 9000;

// A generated book of each variant, made once for the whole program.
const fs::path& generated(Distinct variant) {
    static testing::TempDir dir;
    static std::map<Distinct, fs::path> made;
    auto [at, added] = made.try_emplace(variant, dir.path() / fmt::format("{}.db", tools::book_data::distinct_name(variant)));
    if (added) {
        auto done = tools::book_data::generate(at->second, "", {.operations = kOperations, .distinct = variant});
        EXPECT_TRUE(done) << (done ? "" : done.error());
    }
    return at->second;
}

using testing::Call;
using testing::Env;
using testing::sql_text;
using Folder = testing::CommandFolder;

// ---- user patterns near their match limit ----

// A pattern the save check would refuse, stored behind its back, the texts on which it hits its
// match limit (made distinct by their number), and texts it plainly matches.
struct Shape {
    const char* name;
    const char* pattern;
    bool alias;                    // an alias of the party "Метка", else a rule of "Развлечения"
    std::string (*costly)(std::size_t);
    const char* plain;             // a text it matches at once
};

std::string costly_prefixed(std::size_t k) {
    return fmt::format("ZZCOSTLY{} abcdefghij abcdefghij abcdefghij abcdefghij {}", k % 10, k);
}
std::string costly_cyrillic(std::size_t k) {
    // The "!" the pattern ends on must follow, or the engine does not even start.
    return fmt::format("ЯЯМЕТКА{} абвгдеёжзи абвгдеёжзи абвгдеёжзи абвгдеёжзи {} !", k % 10, k);
}
std::string repeated(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}
std::string costly_alternation(std::size_t k) { return fmt::format("ЗЗКОД {} x{}", repeated("о", 40), k); }
std::string costly_nested(std::size_t k) { return fmt::format("ЮЮЮ{}в{} б", repeated("а", 30), k); }

const Shape kShapes[] = {
    {"rule_behind_prefix", R"(re:ZZMARK|ZZCOSTLY\d (\w+\s?)+!)", false, costly_prefixed, "ZZMARK кино"},
    {"alias_behind_prefix", R"(re:ЯЯМЕТКА\d ([а-яё]+\s?)+!)", true, costly_cyrillic, "ЯЯМЕТКА1 кино!"},
    {"alias_in_alternation", R"(re:ЗЗКОД (о|оо)+$)", true, costly_alternation, "ЗЗКОД ооо"},
    {"rule_nested_runs", R"(re:ЮЮЮ(а+а+)+б)", false, costly_nested, "ЮЮЮааб"},
};

// SQL that stores `shape` and gives `costly` card purchases (two each, years apart) its costly
// texts and a few more its plain one; `offset` keeps the operations of two shapes apart.
std::string stored(const Shape& shape, std::size_t costly, std::size_t offset) {
    std::string sql;
    if (shape.alias) {
        sql += "INSERT OR IGNORE INTO party (label) VALUES ('Метка');";
        sql += fmt::format("INSERT INTO alias (pattern, party) SELECT {}, id FROM party WHERE label = 'Метка';",
                           sql_text(shape.pattern));
    } else {
        sql += fmt::format(
            "INSERT INTO category_rule (category, pattern) SELECT id, {} FROM category WHERE name = 'Развлечения';",
            sql_text(shape.pattern));
    }
    auto nth = [&](std::size_t n) {
        return fmt::format("(SELECT id FROM operation WHERE kind = 'card_purchase' ORDER BY id LIMIT 1 OFFSET {})",
                           n * 97 + offset);
    };
    std::size_t n = 0;
    for (std::size_t k = 0; k < costly; ++k)
        for (int twice = 0; twice < 2; ++twice)
            sql += fmt::format("UPDATE operation SET description = {} WHERE id = {};", sql_text(shape.costly(k)), nth(n++));
    for (int plain = 0; plain < 5; ++plain)
        sql += fmt::format("UPDATE operation SET description = {} WHERE id = {};", sql_text(shape.plain), nth(n++));
    return sql;
}

// Every read the patterns reach, and a preview of each.
std::vector<Call> pattern_calls() {
    std::vector<Call> calls = {
        {"overview", R"({"start":"2015-01-01","end":"2025-12-31"})"},
        {"overview", R"({"start":"2024-01-01","end":"2024-12-31"})"},
        {"operations", R"({"query":{"start":"2020-01-01","end":"2025-12-31","text":"Z","limit":50}})"},
        {"analytics", R"({"start":"2015-01-01","end":"2025-12-31"})"},
    };
    for (const Shape& shape : kShapes) {
        std::string pattern = nlohmann::json(shape.pattern).dump();
        if (shape.alias)
            calls.push_back({"mark_preview", fmt::format(R"({{"label":"Превью","pattern":{}}})", pattern)});
        else
            calls.push_back({"category_rule_preview", fmt::format(R"({{"category":1,"pattern":{}}})", pattern)});
    }
    return calls;
}

// The answers of a process that first asks `before`, then `calls`.
std::vector<std::string> after(Folder& folder, const std::vector<Call>& before, const std::vector<Call>& calls,
                               std::size_t workers) {
    state::AppState state{Folder::today()};
    folder.answers(state, before, workers);
    return folder.answers(state, calls, workers);
}

// Every shape stored at once, each with `costly` texts that hit its limit: two aliases whose
// verdicts used to hang on each other, two rules, on both sides of the handful.
class PatternsNearTheirLimit : public ::testing::TestWithParam<std::size_t> {};

TEST_P(PatternsNearTheirLimit, AnswersDependOnTheBookAlone) {
    const std::size_t costly = GetParam();
    Folder folder(generated(Distinct::realistic));
    for (std::size_t s = 0; s < std::size(kShapes); ++s) {
        const Shape& shape = kShapes[s];
        auto compiled = Regex::compile(std::string_view(shape.pattern).substr(3), {.caseless = true, .user = true});
        ASSERT_TRUE(compiled) << compiled.error();
        ASSERT_EQ(compiled->test(shape.costly(costly)), Outcome::limit) << shape.name;
        ASSERT_EQ(compiled->test(shape.plain), Outcome::yes) << shape.name;
        folder.sql(stored(shape, costly, s * 13));
    }
    std::vector<Call> calls = pattern_calls();
    std::vector<std::string> one = folder.fresh(calls, 1);
    // The search is a real one: it finds the costly texts.
    auto found = nlohmann::json::parse(one[2], nullptr, false);
    ASSERT_FALSE(found.is_discarded()) << one[2].substr(0, 200);
    EXPECT_GT(found["total"].get<std::size_t>(), 0u);
    // A pattern is set aside once it hits its limit on more than a handful of distinct texts.
    auto overview = nlohmann::json::parse(one[0], nullptr, false);
    ASSERT_FALSE(overview.is_discarded()) << one[0];
    for (const Shape& shape : kShapes) {
        std::string warning = fmt::format("шаблон «{}» слишком сложный и не применяется", shape.pattern);
        bool warned = std::ranges::any_of(overview["warnings"], [&](const auto& w) { return w["text"] == warning; });
        EXPECT_EQ(warned, costly > judge::kHandful) << shape.name;
    }
    EXPECT_EQ(folder.fresh(calls, 8), one);
    EXPECT_EQ(folder.fresh(calls, 8), one);
    // In one process whatever came before: previews many times over, a year before all time.
    std::vector<Call> previews;
    for (const Call& call : calls)
        if (call.command.ends_with("preview"))
            for (int i = 0; i < 10; ++i) previews.push_back(call);
    EXPECT_EQ(after(folder, previews, calls, 8), one);
    EXPECT_EQ(after(folder, std::vector<Call>(calls.rbegin(), calls.rend()), calls, 8), one);
}

INSTANTIATE_TEST_SUITE_P(Costly, PatternsNearTheirLimit, ::testing::Values(1, 2, 4, 8, 16));

// Every pattern of the judge's table stored behind the save check's back, as a rule and as an
// alias, each costly one with its costly text on two operations: the reads and the previews
// answer alike on one thread and on eight. The book, past its budget, keeps no pattern more: the
// previews answer the save's refusal.
TEST(PatternTable, StoredBehindTheSaveCheckAnswersAlikeOnOneThreadAndOnEight) {
    Folder folder(generated(Distinct::realistic));
    std::vector<testing::shapes::Shape> table = testing::shapes::costly();
    for (const testing::shapes::Shape& shape : testing::shapes::ordinary()) table.push_back(shape);
    std::string sql;
    std::size_t n = 0;
    for (const testing::shapes::Shape& shape : table) {
        sql += fmt::format("INSERT OR IGNORE INTO party (label) VALUES ({});", sql_text(shape.label));
        sql += fmt::format("INSERT INTO alias (pattern, party) SELECT {}, id FROM party WHERE label = {};",
                           sql_text(shape.pattern), sql_text(shape.label));
        sql += fmt::format(
            "INSERT INTO category_rule (category, pattern) SELECT id, {} FROM category WHERE name = 'Развлечения';",
            sql_text(shape.pattern));
        if (shape.costly.empty()) continue;
        for (int twice = 0; twice < 2; ++twice)
            sql += fmt::format(
                "UPDATE operation SET description = {} WHERE id = (SELECT id FROM operation WHERE kind = 'card_purchase' "
                "ORDER BY id LIMIT 1 OFFSET {});",
                sql_text(shape.costly), 211 * n++ + 5);
    }
    folder.sql(sql);
    std::vector<Call> calls = {
        {"overview", R"({"start":"2015-01-01","end":"2025-12-31"})"},
        {"overview", R"({"start":"2024-01-01","end":"2024-12-31"})"},
        {"operations", R"({"query":{"start":"2015-01-01","end":"2025-12-31","text":"RUS","limit":100}})"},
        {"analytics", R"({"start":"2015-01-01","end":"2025-12-31"})"},
        {"mark_preview", R"({"label":"Превью","pattern":"re:(?:\\w+ ?){1,3}RUS"})"},
        {"category_rule_preview", R"({"category":1,"pattern":"re:(?:.*?\\s){3}RUS"})"},
    };
    std::vector<std::string> one = folder.fresh(calls, 1);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_FALSE(one[i].starts_with("ошибка")) << calls[i].command << ": " << one[i].substr(0, 300);
    EXPECT_EQ(one[4], R"(ошибка: шаблон слишком сложный: re:(?:\w+ ?){1,3}RUS)");
    EXPECT_EQ(one[5], R"(ошибка: шаблон слишком сложный: re:(?:.*?\s){3}RUS)");
    EXPECT_EQ(folder.fresh(calls, 8), one);
    EXPECT_EQ(after(folder, std::vector<Call>(calls.rbegin(), calls.rend()), calls, 8), one);
}

// ---- ordinary books ----

std::vector<Call> read_calls() {
    return {
        {"overview", R"({"start":"2023-03-01","end":"2023-03-31"})"},
        {"overview", R"({"start":"2015-01-01","end":"2025-12-31"})"},
        {"analytics", R"({"start":"2015-01-01","end":"2025-12-31"})"},
        {"analytics", R"({"start":"2023-01-01","end":"2023-12-31"})"},
        {"operations", R"({"query":{"start":"2023-03-01","end":"2023-03-31"}})"},
        {"operations", R"({"query":{"start":"2015-01-01","end":"2025-12-31","text":"перевод","limit":100}})"},
        {"completeness", "{}"},
        {"history", R"({"account":"sber/card","from":"2022-01-01","to":"2022-12-31"})"},
        {"directory", "{}"},
        {"mark_preview", R"({"label":"Партнёр 1","pattern":"Пятёрочка"})"},
        {"mark_suggest", R"({"id":100})"},
        {"untracked_preview", R"({"label":"Чужой счёт","pattern":"Перевод себе"})"},
        {"untracked_suggest", R"({"ids":[100,200,300]})"},
        {"category_rule_preview", R"({"category":1,"pattern":"RUS"})"},
        {"pay_periods", "{}"},
        {"distribution", "{}"},
        {"tax_year", R"({"year":2023})"},
        {"snapshots", R"({"account":"sber/card"})"},
    };
}

struct BookCase {
    Distinct variant;
    bool anonymised;
};

class OrdinaryBook : public ::testing::TestWithParam<BookCase> {};

TEST_P(OrdinaryBook, EveryReadAnswersAlikeOnOneThreadAndOnEight) {
    Folder folder(generated(GetParam().variant));
    Env anonymised("VORNELOK_ANON", GetParam().anonymised ? "1" : "0");
    std::vector<Call> calls = read_calls();
    std::vector<std::string> one = folder.fresh(calls, 1);
    std::vector<std::string> eight = folder.fresh(calls, 8);
    ASSERT_EQ(eight.size(), one.size());
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_FALSE(one[i].starts_with("ошибка")) << calls[i].command << " " << calls[i].args << ": " << one[i];
        EXPECT_EQ(eight[i], one[i]) << calls[i].command << " " << calls[i].args;
    }
}

INSTANTIATE_TEST_SUITE_P(Variants, OrdinaryBook,
                         ::testing::Values(BookCase{Distinct::realistic, false}, BookCase{Distinct::realistic, true},
                                           BookCase{Distinct::all, false}, BookCase{Distinct::all, true}),
                         [](const ::testing::TestParamInfo<BookCase>& info) {
                             return fmt::format("{}_{}", tools::book_data::distinct_name(info.param.variant),
                                                info.param.anonymised ? "anonymised" : "plain");
                         });

}  // namespace
}  // namespace vornelok::determinism_test
