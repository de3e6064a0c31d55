// Stored patterns within one budget of each kind, through the window's command table: a pattern
// too large to measure ends nothing and is set aside, a chain of aliases is judged as it runs and
// the text it grows is bounded against the text as first read, patterns costly together are set
// aside part-way through the book; the previews and the proposals say what saving does, and the
// answers depend on the book alone, not on the threads or the period asked.
#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/testing/command_folder.hpp"
#include "core/judge.hpp"
#include "core/ledger/book.hpp"
#include "core/store/registry.hpp"
#include "tools/book_data.hpp"

namespace vornelok::pattern_budget_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::Call;
using testing::sql_text;
using Folder = testing::CommandFolder;

// A generated book of `operations` operations, made once for the whole program.
const fs::path& generated(std::size_t operations) {
    static testing::TempDir dir;
    static std::map<std::size_t, fs::path> made;
    auto [at, added] = made.try_emplace(operations, dir.path() / fmt::format("book-{}.db", operations));
    if (added) {
        auto done = tools::book_data::generate(at->second, "", {.operations = operations});
        EXPECT_TRUE(done) << (done ? "" : done.error());
    }
    return at->second;
}

std::string repeated(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

const Call kAllTime{"overview", R"({"start":"2015-01-01","end":"2025-12-31"})"};
const Call kOneYear{"overview", R"({"start":"2024-01-01","end":"2024-12-31"})"};

// The pattern a set-aside warning names, or none for another text.
std::optional<std::string> named_by(const std::string& warning) {
    const std::string head = "шаблон «", tail = "» слишком сложный и не применяется";
    if (!warning.starts_with(head) || !warning.ends_with(tail)) return std::nullopt;
    return warning.substr(head.size(), warning.size() - head.size() - tail.size());
}

// The patterns an overview's warnings say are set aside.
std::set<std::string> set_aside_in(const std::string& reply) {
    json answer = json::parse(reply, nullptr, false);
    EXPECT_FALSE(answer.is_discarded()) << reply.substr(0, 300);
    std::set<std::string> out;
    if (answer.is_discarded()) return out;
    for (const json& w : answer["warnings"])
        if (auto pattern = named_by(w["text"].get<std::string>())) out.insert(*pattern);
    return out;
}

// SQL that stores an alias of a party of its own.
std::string stored_alias(const std::string& pattern, const std::string& label) {
    return fmt::format("INSERT OR IGNORE INTO party (label) VALUES ({0});"
                       "INSERT INTO alias (pattern, party) SELECT {1}, id FROM party WHERE label = {0};",
                       sql_text(label), sql_text(pattern));
}

std::string stored_rule(const std::string& pattern) {
    return fmt::format(
        "INSERT INTO category_rule (category, pattern) SELECT id, {} FROM category WHERE name = 'Развлечения';",
        sql_text(pattern));
}

// SQL that gives card purchase number `n` (and one three years later) the text.
std::string described(std::size_t n, const std::string& text) {
    std::string sql;
    for (std::size_t again : {n, n + 400})
        sql += fmt::format(
            "UPDATE operation SET description = {} WHERE id = (SELECT id FROM operation WHERE kind = 'card_purchase' "
            "ORDER BY id LIMIT 1 OFFSET {});",
            sql_text(text), again * 3 + 1);
    return sql;
}

// ---- patterns too large to measure ----

// Patterns whose plain form compiles and whose measured form is past the engine's bound.
const std::vector<std::string> kTooLarge = {
    "re:(?=З)(?:аб){4000}",
    "re:(?<=ЗЗ)(?:аб){4000}",
    "re:(а)(?:\\1б){4000}",
    "re:(?:аб){4000}",
};

// Saved through every command that stores a pattern, refused with the save check's text and
// nothing stored; stored behind its back, set aside and named, and the next edit works.
TEST(PatternBudget, APatternTooLargeToMeasureIsRefusedAndSetAsideNeverEndsTheProgram) {
    for (const std::string& pattern : kTooLarge) {
        SCOPED_TRACE(pattern);
        Folder folder(generated(2000));
        std::string refused = "ошибка: шаблон слишком сложный: " + pattern;
        std::string p = json(pattern).dump();
        std::vector<Call> saves = {
            {"mark_preview", fmt::format(R"({{"label":"Метка","pattern":{}}})", p)},
            {"category_rule_preview", fmt::format(R"({{"category":1,"pattern":{}}})", p)},
            {"registry_edit", fmt::format(R"({{"edit":{{"op":"add_category_rule","category":1,"pattern":{}}}}})", p)},
            {"registry_edit", fmt::format(R"({{"edit":{{"op":"mark","label":"Метка","pattern":{}}}}})", p)},
            {"registry_edit", fmt::format(R"({{"edit":{{"op":"mark_untracked","label":"Свой","bank":"","pattern":{}}}}})", p)},
            {"registry_edit", fmt::format(R"({{"edit":{{"op":"add_alias","party":1,"pattern":{}}}}})", p)},
        };
        for (const std::string& answer : folder.fresh(saves, 1)) EXPECT_EQ(answer, refused);

        folder.sql(stored_alias(pattern, "Метка") + stored_rule(pattern));
        std::vector<Call> after = {kAllTime,
                                   {"registry_edit", R"({"edit":{"op":"set_card","tail":"1234","holder":"Мама"}})"},
                                   kAllTime};
        std::vector<std::string> answers = folder.fresh(after, 8);
        EXPECT_EQ(set_aside_in(answers[0]), std::set<std::string>{pattern});
        EXPECT_FALSE(answers[1].starts_with("ошибка")) << answers[1];
        EXPECT_EQ(set_aside_in(answers[2]), std::set<std::string>{pattern});
    }
}

// ---- alias chains ----

// Aliases stored in the order they are tried (the longest first: each link shorter than the one
// before), each link of a party of its own; the texts they read, each on two operations; and the
// links past the bound, set aside as they hit it on every one of those texts.
struct Chain {
    std::string name;
    std::vector<std::pair<std::string, std::string>> links;  // (pattern, label)
    std::vector<std::string> texts;
    std::set<std::string> past_bound;
    std::set<std::string> kept;
};

std::vector<std::string> numbered(std::string_view format, std::size_t count) {
    std::vector<std::string> out;
    for (std::size_t k = 0; k < count; ++k) out.push_back(fmt::format(fmt::runtime(format), k));
    return out;
}

std::vector<Chain> chains() {
    constexpr std::size_t kTexts = 12;
    // Marks of growing labels: 500 letters for the shop, then each run of k letters four times
    // longer, k = 10 … 3.
    Chain marks{"marks_of_growing_labels", {{"PYATEROCHKA", repeated("Ж", 500)}},
                numbered("Оплата в PYATEROCHKA {} KRASNODAR RUS", kTexts), {}, {"PYATEROCHKA"}};
    for (std::size_t k = 10; k >= 3; --k) {
        marks.links.emplace_back(repeated("Ж", k), repeated("Ж", 4 * k));
        if (k <= 9) marks.past_bound.insert(repeated("Ж", k));
    }
    // Patterns, each naming every run of the letters the one before wrote.
    auto words = [](std::string_view letter) { return fmt::format("{0}{0}{0}{0} {0}{0}{0}{0} {0}{0}{0}{0} {0}{0}{0}{0}", letter); };
    Chain patterns{"re_patterns",
                   {{"re:ZZCHAIN", words("Ё")},
                    {"re:ЁЁЁЁ+", words("Ж")},
                    {"re:Ж{4}", words("Щ")},
                    {"re:Щ{4}", words("Э")},
                    {"re:Э{1}", "ЮЮЮЮ"}},
                   numbered("Оплата ZZCHAIN {} RUS", kTexts),
                   {"re:Э{1}"},
                   {"re:ZZCHAIN", "re:Щ{4}"}};
    // Each link doubles the text, under four times what it reads; the third passes four times
    // the text as first read. One match a link, of letters no other text holds, so that what the
    // links cost stays within the budget.
    Chain doubling{"links_each_under_the_bound",
                   {{"re:ѳ+", repeated("ѵ", 1000)}, {"re:ѵ+", repeated("ѧ", 2000)}, {"re:ѧ+", repeated("ѩ", 4000)}},
                   numbered("Оплата ZZLONG {} " + repeated("ѳ", 500), judge::kHandful + 2),
                   {"re:ѧ+"},
                   {"re:ѳ+", "re:ѵ+"}};
    return {marks, patterns, doubling};
}

// SQL that stores the first `links` links of the chain, and its texts.
std::string stored_chain(const Chain& chain, std::size_t links) {
    std::string sql;
    for (std::size_t i = 0; i < links; ++i) sql += stored_alias(chain.links[i].first, chain.links[i].second);
    for (std::size_t k = 0; k < chain.texts.size(); ++k) sql += described(10 + k, chain.texts[k]);
    return sql;
}

// Every look of every alias counts wherever in the chain it happens, and the growth of a text
// through all its aliases is bounded against the text as first read: the links past the bound
// are set aside and named, whatever the period and the threads, and no text grows past it.
TEST(PatternBudget, AChainOfAliasesIsJudgedAsItRuns) {
    for (const Chain& chain : chains()) {
        SCOPED_TRACE(chain.name);
        Folder folder(generated(2000));
        folder.sql(stored_chain(chain, chain.links.size()));
        std::vector<Call> calls = {kAllTime, kOneYear,
                                   {"operations", R"({"query":{"start":"2015-01-01","end":"2025-12-31","limit":20}})"}};
        std::vector<std::string> one = folder.fresh(calls, 1);
        std::set<std::string> aside = set_aside_in(one[0]);
        for (const std::string& link : chain.past_bound) EXPECT_TRUE(aside.contains(link)) << link;
        for (const std::string& link : chain.kept) EXPECT_FALSE(aside.contains(link)) << link;
        EXPECT_EQ(set_aside_in(one[1]), aside);
        EXPECT_EQ(folder.fresh(calls, 8), one);

        auto db = store::schema::open_readonly(folder.file(), store::schema::Threads::one);
        ASSERT_TRUE(db) << db.error();
        auto registry = store::registry::load(*db);
        ASSERT_TRUE(registry) << registry.error();
        for (std::size_t workers : {1u, 8u}) {
            auto book = ledger::book::Book::load(*db, *registry, workers);
            ASSERT_TRUE(book) << book.error();
            for (std::size_t i = 0; i < book->texts.size(); ++i)
                EXPECT_LE(book->shown[i].size(), std::max(judge::kGrowth * book->texts[i].size(), judge::kLongestShown) + 64)
                    << book->texts[i].substr(0, 60);
        }
    }
}

// The previews of the last two links of each chain answer what saving the link does: the save's
// refusal word for word, or saved with the book keeping every pattern it kept.
TEST(PatternBudget, PreviewsOfAChainSayWhatSavingDoes) {
    for (const Chain& chain : chains()) {
        for (std::size_t link = chain.links.size() - 2; link < chain.links.size(); ++link) {
            const auto& [pattern, label] = chain.links[link];
            SCOPED_TRACE(fmt::format("{}: {}", chain.name, pattern));
            Folder folder(generated(2000));
            folder.sql(stored_chain(chain, link));
            std::string p = json(pattern).dump(), l = json(label).dump();
            std::vector<std::string> answers = folder.fresh(
                {kAllTime, {"mark_preview", fmt::format(R"({{"label":{},"pattern":{}}})", l, p)},
                 {"registry_edit", fmt::format(R"({{"edit":{{"op":"mark","label":{},"pattern":{}}}}})", l, p)},
                 kAllTime},
                1);
            if (answers[1].starts_with("ошибка")) {
                EXPECT_EQ(answers[2], answers[1]);
                EXPECT_EQ(set_aside_in(answers[3]), set_aside_in(answers[0]));
                continue;
            }
            ASSERT_FALSE(answers[2].starts_with("ошибка")) << answers[2];
            EXPECT_EQ(set_aside_in(answers[3]), set_aside_in(answers[0]));
        }
    }
}

// ---- labels in any script ----

// A person's word as a label — a stress mark, an accent, a letter of another script, a sign that
// caseless matching ties to an ASCII letter — is saved and applied like a plain one, and the texts
// it names leave every other pattern, the built-in rules with their long alternations among them,
// in force on a book of some thousands of operations.
TEST(PatternBudget, LabelsInAnyScriptAreSavedAndAppliedWithEveryOtherPatternInForce) {
    struct Mark {
        std::string label;
        std::string pattern;  // as a JSON string's body
    };
    const std::vector<Mark> marks = {
        {"Росси\u0301я", R"(re:\\bRUS\\b)"},       // и with the combining acute
        {"Café Kazan", R"(re:\\bKAZAN\\b)"},  // é as one character
        {"Cafe\u0301 Perm", R"(re:\\bPERM\\b)"},  // é as e and the combining acute
        {"Ёлка", R"(re:\\bTULA\\b)"},
        {"Երևան Омск", R"(re:\\bOMSK\\b)"},
        {"\u212Aалуга", R"(re:\\bKALUGA\\b)"},  // KELVIN SIGN
    };
    Folder folder(generated(9000));
    std::vector<Call> calls;
    for (const Mark& m : marks)
        calls.push_back({"registry_edit", fmt::format(R"({{"edit":{{"op":"mark","label":"{}","pattern":"{}"}}}})",
                                                      m.label, m.pattern)});
    calls.push_back(kAllTime);
    std::vector<std::string> answers = folder.fresh(calls, 8);
    for (std::size_t i = 0; i < marks.size(); ++i)
        EXPECT_FALSE(answers[i].starts_with("ошибка")) << marks[i].label << ": " << answers[i];
    EXPECT_EQ(set_aside_in(answers.back()), std::set<std::string>{});
    EXPECT_EQ(folder.fresh({kAllTime}, 1), std::vector<std::string>{answers.back()});

    // Each label names the operations of its pattern.
    auto db = store::schema::open_readonly(folder.file(), store::schema::Threads::one);
    ASSERT_TRUE(db) << db.error();
    auto registry = store::registry::load(*db);
    ASSERT_TRUE(registry) << registry.error();
    auto book = ledger::book::Book::load(*db, *registry, 8);
    ASSERT_TRUE(book) << book.error();
    std::set<std::string_view> parties(book->parties.begin(), book->parties.end());
    for (const Mark& m : marks) EXPECT_TRUE(parties.contains(m.label)) << m.label;
}

// ---- patterns costly together ----

// Rules and aliases each cheap enough alone, and a few costly ones, past the budget together on a
// book of some thousands of operations, with texts on which two of them hit their limit: the
// costliest are set aside as the book is read, round by round, and the answers, the previews and
// the proposals are the same on one thread and on eight and in a process that was asked before.
// The book past its budget keeps no costly pattern more: the previews, the proposal and applying
// it answer the save's refusal.
TEST(PatternBudget, PatternsCostlyTogetherAreSetAsidePartWayAlikeOnOneThreadAndOnEight) {
    Folder folder(generated(9000));
    std::vector<std::string> rules = {R"(re:(?:\w+ ?){1,3}RUS)", R"(re:(?:\w+ ?){1,4}RUS)", R"(re:(?:\w+ ?){2,3}RUS)",
                                      R"(re:\b\w+\s?\w*\s?RUS\b)", R"(re:(?i)\d+\s*\w*\s*RUS)",
                                      R"(re:(?=[^#]*[#ѣ])|(?=[^#]{0,10}[#ѥ]))"};
    std::vector<std::string> aliases = {R"(re:(?:\w+ ?){1,3}KALUGA)", R"(re:(?:\w+ ?){1,3}PERM)",
                                        R"(re:ЯЯМЕТКА\d ([а-яё]+\s?)+!)"};
    std::string sql;
    for (const std::string& rule : rules) sql += stored_rule(rule);
    for (std::size_t i = 0; i < aliases.size(); ++i) sql += stored_alias(aliases[i], fmt::format("Сторона {}", i));
    for (std::size_t k = 0; k < 12; ++k)
        sql += described(20 + k, fmt::format("ЯЯМЕТКА{} абвгдеёжзи абвгдеёжзи абвгдеёжзи абвгдеёжзи {} !", k % 10, k));
    sql += "INSERT INTO proposal (created, category, pattern) SELECT '2025-01-01', id, 're:(?:\\w+ ?){1,2}RUS' "
           "FROM category WHERE name = 'Развлечения';";
    folder.sql(sql);
    std::vector<Call> calls = {
        kAllTime,
        kOneYear,
        {"analytics", R"({"start":"2015-01-01","end":"2025-12-31"})"},
        {"operations", R"({"query":{"start":"2015-01-01","end":"2025-12-31","text":"RUS","limit":50}})"},
        {"category_rule_preview", R"({"category":1,"pattern":"re:(?:\\w+ ?){1,2}RUS"})"},
        {"mark_preview", R"({"label":"Превью","pattern":"re:(?:\\w+ ?){1,2}TULA"})"},
        {"directory", "{}"},
    };
    std::vector<std::string> one = folder.fresh(calls, 1);
    for (std::size_t i : {0, 1, 2, 3, 6})
        EXPECT_FALSE(one[i].starts_with("ошибка")) << calls[i].command << ": " << one[i].substr(0, 300);
    const std::string refused = R"(шаблон слишком сложный: re:(?:\w+ ?){1,2}RUS)";
    EXPECT_EQ(one[4], "ошибка: " + refused);
    EXPECT_EQ(one[5], R"(ошибка: шаблон слишком сложный: re:(?:\w+ ?){1,2}TULA)");
    std::set<std::string> aside = set_aside_in(one[0]);
    EXPECT_GE(aside.size(), 3u);
    EXPECT_TRUE(aside.contains(R"(re:ЯЯМЕТКА\d ([а-яё]+\s?)+!)"));
    EXPECT_TRUE(aside.contains(R"(re:(?=[^#]*[#ѣ])|(?=[^#]{0,10}[#ѥ]))"));
    EXPECT_EQ(set_aside_in(one[1]), aside);
    EXPECT_EQ(folder.fresh(calls, 8), one);
    state::AppState asked{Folder::today()};
    folder.answers(asked, std::vector<Call>(calls.rbegin(), calls.rend()), 8);
    EXPECT_EQ(folder.answers(asked, calls, 8), one);

    // The proposal says what the rule preview says, and applying it answers the same.
    json proposal = json::parse(one[6])["proposals"].at(0);
    EXPECT_EQ(proposal["affected"], 0);
    EXPECT_EQ(proposal.value("refused", ""), refused);
    std::string applied = folder.fresh(
        {{"registry_edit", fmt::format(R"({{"edit":{{"op":"apply_proposal","id":{}}}}})", proposal["id"].get<int>())}},
        1)[0];
    EXPECT_EQ(applied, "ошибка: " + refused);
    EXPECT_EQ(set_aside_in(folder.fresh({kAllTime}, 8)[0]), aside);
}

}  // namespace
}  // namespace vornelok::pattern_budget_test
