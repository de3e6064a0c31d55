/*
 * Checks the character-map parser on small inline sources, and its two helpers, code and text, on
 * tables of hexadecimal digits. The rows run under SCOPED_TRACE, so a failure names the row it
 * came from. The caps on mapped codes get a test of their own, with ranges that ask for more codes
 * than one range or one map may hold.
 */
#include "core/pdf/native/cmap.hpp"

#include <map>

#include <fmt/format.h>

#include <gtest/gtest.h>

namespace vornelok::pdf::native::cmap {
namespace {

// Copying into an ordered map lets a row state its expectation as a plain std::map and makes a
// failure message list the entries by code.
std::map<std::uint32_t, std::string> sorted(const CMap& c) { return {c.map.begin(), c.map.end()}; }

TEST(CMapParse, Sections) {
    struct Case {
        std::string_view name, source;
        std::vector<std::size_t> lengths;
        std::map<std::uint32_t, std::string> map;
    };
    std::vector<Case> cases = {
        {"bfchar", "1 beginbfchar <01> <0041> <0002> <00410042> endbfchar", {}, {{1, "A"}, {2, "AB"}}},
        {"lone high surrogate", "beginbfchar <03> <D83D> endbfchar", {}, {{3, "\uFFFD"}}},
        {"surrogate pair", "beginbfchar <03> <D83DDE00> endbfchar", {}, {{3, "\U0001F600"}}},
        {"bfchar skips non-hex pairs", "beginbfchar <01> /x <02> <0042> endbfchar", {}, {{2, "B"}}},
        {"bfrange increments the last character", "beginbfrange <0041> <0043> <0061> endbfrange", {},
         {{0x41, "a"}, {0x42, "b"}, {0x43, "c"}}},
        {"bfrange with an array", "beginbfrange <01> <02> [<0041> /x <0042>] endbfrange", {}, {{1, "A"}, {2, "B"}}},
        {"bfrange of a two-character text", "beginbfrange <01> <02> <00660066> endbfrange", {},
         {{1, "ff"}, {2, "fg"}}},
        {"bfrange moves on past a non-hex token", "beginbfrange /x <01> <01> <0041> endbfrange", {}, {{1, "A"}}},
        {"bfrange skips other destinations", "beginbfrange <01> <02> /x <03> <03> <0043> endbfrange", {}, {{3, "C"}}},
        {"bfrange past the last scalar keeps the character", "beginbfrange <01> <02> <DBFFDFFF> endbfrange", {},
         {{1, "\U0010FFFF"}, {2, "\U0010FFFF"}}},
        {"empty range", "beginbfrange <05> <04> <0041> endbfrange", {}, {}},
        {"codespace ranges", "2 begincodespacerange <00> <80> <8140> <FEFE> endcodespacerange", {1, 2}, {}},
        {"codespace lengths sorted, distinct, odd digits round up",
         "begincodespacerange <0000> <FFFF> <000> <FFF> <00> <FF> endcodespacerange", {1, 2}, {}},
        {"later entries replace earlier", "beginbfchar <01> <0041> endbfchar beginbfchar <01> <0042> endbfchar", {},
         {{1, "B"}}},
        {"comments and hex white space", "%beginbfchar <01> <0041>\nbeginbfchar <0 1> <00\n42> endbfchar", {},
         {{1, "B"}}},
        {"dictionary brackets are harmless", "<< /Registry (Adobe) >> beginbfchar <01> <0041> endbfchar", {},
         {{1, "A"}}},
        {"unterminated hex at the end", "beginbfchar <01> <0041", {}, {{1, "A"}}},
        {"garbage", "\x01\x02 [ ] > < endbfchar", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = parse(c.source);
        EXPECT_EQ(got.code_lengths, c.lengths);
        EXPECT_EQ(sorted(got), c.map);
    }
}

TEST(CMapParse, RangesAreCapped) {
    // The range asks for the codes 1 to 1048575 and keeps the first 65536 of them, 1 to 65536, so
    // 65537 is the first one absent.
    auto one = parse("beginbfrange <0001> <FFFFF> <0020> endbfrange");
    EXPECT_EQ(one.map.size(), kMaxRangeCodes);
    EXPECT_EQ(one.map.at(1), " ");
    EXPECT_FALSE(one.map.contains(1 + kMaxRangeCodes));

    std::string many = "beginbfrange ";
    // The ranges start 1 << 20 apart and cover 65536 codes each, so none overlap. Sixteen of them
    // already reach the 1048576 allowed; the other 24 must add nothing.
    for (int i = 0; i < 40; ++i) many += fmt::format("<{:08X}> <{:08X}> <0041> ", i << 20, (i << 20) + 0xFFFF);
    EXPECT_EQ(parse(many + "endbfrange").map.size(), kMaxMappedCodes);
}

TEST(CMapCode, HexDigitsAsOneNumber) {
    struct Case {
        std::string_view hex;
        std::uint32_t want;
    };
    // FFFFFFFF is the largest value that fits. 100000000 needs a 33rd bit and gives 0, while
    // 00000000041 shows that leading zeros do not count as overflow.
    for (auto [hex, want] : std::initializer_list<Case>{
             {"", 0}, {"41", 0x41}, {"0041", 0x41}, {"FFFFFFFF", 0xFFFFFFFF}, {"100000000", 0}, {"00000000041", 0x41}, {"ab", 0xAB}}) {
        SCOPED_TRACE(hex);
        EXPECT_EQ(code(hex), want);
    }
}

TEST(CMapText, Utf16GroupsOfFour) {
    struct Case {
        std::string_view hex, want;
    };
    // A last group of fewer than four digits is read as the number it spells, so 041 is U+0041 and
    // 0410041 splits into 0410 and 041. DE00D83D holds its surrogates in the wrong order, so they
    // do not pair up.
    for (auto [hex, want] : std::initializer_list<Case>{
             {"0041", "A"}, {"00410042", "AB"}, {"041", "A"}, {"0410041", "\u0410A"}, {"D83D", "\uFFFD"},
             {"DE00D83D", "\uFFFD\uFFFD"}, {"", ""}, {"0020", " "}}) {
        SCOPED_TRACE(hex);
        EXPECT_EQ(text(hex), want);
    }
}

}  // namespace
}  // namespace vornelok::pdf::native::cmap
