/*
 * Checks day parsing on plain strings, then the reading of sources against a real database file
 * built through schema::connect. The parsing cases compare whole error texts, so wording, escaping
 * and cutting are fixed here too. The database case inserts parties, reads them through both
 * functions, then spoils one row to see both reads fail.
 */
#include "core/store/source.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "core/store/schema.hpp"

namespace vornelok::store::source {
namespace {

namespace fs = std::filesystem;

TEST(PayoutDays, ParsesSeparatedDays) {
    struct Case {
        std::string_view text;
        std::vector<std::uint8_t> want;
    };
    // Covers order, repeats, mixed and doubled separators, both ends of the range, a plus sign and
    // leading zeros; text made of separators alone gives no days, as empty text does.
    for (const auto& [text, want] : std::initializer_list<Case>{
             {"5,20", {5, 20}},
             {"20 5; 5", {5, 20}},
             {"", {}},
             {" ,;;, ", {}},
             {"+5", {5}},
             {"1;31", {1, 31}},
             {"005", {5}},
         }) {
        SCOPED_TRACE(text);
        auto days = parse_days(text);
        ASSERT_TRUE(days) << days.error();
        EXPECT_EQ(*days, want);
    }
    // The part is shown escaped and cut: a stored text may hold anything, of any length.
    std::string long_part = std::string(150, '7');
    // 150 sevens exceed the cut, so the message keeps the first 100 and adds an ellipsis. The
    // cases below hold views into these strings, which must outlive the loop.
    std::string long_text = "5, " + long_part;
    std::string long_shown = long_part.substr(0, 100) + "…";
    struct Bad {
        std::string_view text;
        std::string_view part;
    };
    // Tab and newline are not separators, so "5\t20" is one bad part. A valid 5 before a bad part
    // does not save the text.
    for (auto [text, part] : std::initializer_list<Bad>{
             {"0", "0"},
             {"32", "32"},
             {"5a", "5a"},
             {"5.20", "5.20"},
             {"5\t20", R"(5\t20)"},
             {"5\n\x01\"20", R"(5\n\u{1}\"20)"},
             {long_text, long_shown},
             {"5,+", "+"},
             {"++5", "++5"},
             {"-5", "-5"},
             {"5, 99999999999999999999", "99999999999999999999"},
         }) {
        SCOPED_TRACE(text);
        auto days = parse_days(text);
        ASSERT_FALSE(days);
        EXPECT_EQ(days.error(), fmt::format("день выплаты 1–31: {}", part));
    }
}

TEST(PayoutSources, ReadsMarkedPartiesByLabel) {
    // The process id keeps test processes running at once out of each other's directory.
    fs::path dir = fs::temp_directory_path() / fmt::format("vornelok-source-{}", ::getpid());
    fs::remove_all(dir);
    {
        auto db = schema::connect(dir / "vornelok.db");
        ASSERT_TRUE(db) << db.error();
        ASSERT_TRUE(db->exec(R"sql(
            INSERT INTO party(id, label, distribute, pay_days) VALUES (10, 'Работодатель', 1, '20,5'),
                                                                      (11, 'Аванс', 1, NULL),
                                                                      (12, 'Жена', 0, '1'),
                                                                      (13, 'Zeta', 1, '10');
        )sql"));
        auto parties = source_parties(*db);
        ASSERT_TRUE(parties) << parties.error();
        std::vector<std::string> got;
        for (const auto& [id, source] : *parties)
            got.push_back(fmt::format("{} {} {}", id, source.label, fmt::join(source.days, ",")));
        // Byte order puts Latin Z before the Cyrillic labels. Party 12 is unmarked and left out,
        // the NULL days of 11 leave a trailing space, and '20,5' comes back sorted.
        EXPECT_EQ(got, (std::vector<std::string>{"13 Zeta 10", "11 Аванс ", "10 Работодатель 5,20"}));
        auto plain = sources(*db);
        ASSERT_TRUE(plain);
        ASSERT_EQ(plain->size(), 3u);
        EXPECT_EQ((*plain)[2].label, "Работодатель");

        // One bad row fails the whole read, though the other two marked parties are still valid.
        ASSERT_TRUE(db->exec("UPDATE party SET pay_days = '5,x' WHERE id = 11"));
        EXPECT_EQ(source_parties(*db).error(), "день выплаты 1–31: x");
        EXPECT_EQ(sources(*db).error(), "день выплаты 1–31: x");
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace vornelok::store::source
