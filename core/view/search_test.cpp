/*
 * Pins how typed search text finds ledger texts and amounts. Tables of cases feed a parsed needle,
 * which holds the folded query, the same keys read in the other keyboard layout, and sometimes an
 * amount. The folding, lowering and layout functions behind those variants are then checked
 * directly. The last test compares forms prepared in bulk with what the one-text functions return.
 */
#include "core/view/search.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace vornelok::view::search {
namespace {

// The query is trimmed and lowered with ё as е, and the variants are its folded forms, as typed
// first. "елка" gives "elka", and its keys in the Latin layout give "tkrf". A text with no key
// that differs between layouts, such as "-300", has one variant. The comma key carries б and the
// full stop ю, hence "500b50" and "300yu5".
TEST(Needle, QueryVariantsAndAmount) {
    struct Case {
        std::string_view text;
        std::string_view query;
        std::vector<std::string> variants;
        std::string_view amount;  // "" for none
        // A number typed without a fraction is `whole`, one with a fraction is `exact`. Signs are
        // dropped, a comma or a full stop may part the fraction, and digits must stand on both
        // sides of it, so "1." and ".5" are no amounts; nor are three decimals or an overlong
        // number.
        AmountKind kind;
    };
    for (const Case& c : std::vector<Case>{
             {"  Ёлка  ", "елка", {"elka", "tkrf"}, "", AmountKind::none},
             {"ghbdtn", "ghbdtn", {"ghbdtn", "privet"}, "", AmountKind::none},
             {"1 500,50 ₽", "1 500,50 ₽", {"1 500,50 ₽", "1 500b50 ₽"}, "1500.50", AmountKind::exact},
             {"1\u00a0500,50", "1\u00a0500,50", {"1\u00a0500,50", "1\u00a0500b50"}, "1500.50", AmountKind::exact},
             {"-300", "-300", {"-300"}, "300", AmountKind::whole},
             {"−+300.5", "−+300.5", {"−+300.5", "−+300yu5"}, "300.5", AmountKind::exact},
             {"12.345", "12.345", {"12.345", "12yu345"}, "", AmountKind::none},
             {"1.", "1.", {"1.", "1yu"}, "", AmountKind::none},
             {".5", ".5", {".5", "yu5"}, "", AmountKind::none},
             {"7.", "7.", {"7.", "7yu"}, "", AmountKind::none},
             {"1.2.3", "1.2.3", {"1.2.3", "1yu2yu3"}, "", AmountKind::none},
             {"abc", "abc", {"abc", "fis"}, "", AmountKind::none},
             {"999999999999999999999999999999999999999999999", "999999999999999999999999999999999999999999999",
              {"999999999999999999999999999999999999999999999"}, "", AmountKind::none},
         }) {
        SCOPED_TRACE(c.text);
        auto needle = Needle::parse(c.text);
        // Stops the test before an empty needle is dereferenced, so the later cases do not run
        // either.
        ASSERT_TRUE(needle);
        EXPECT_EQ(needle->query, c.query);
        EXPECT_EQ(needle->variants, c.variants);
        EXPECT_EQ(needle->kind, c.kind);
        // Without an amount the expected text is just a placeholder, so the value is left unread.
        if (c.kind != AmountKind::none) {
            EXPECT_EQ(needle->value.to_string(), c.amount);
        }
    }
    // Blank text gives no needle, and the no-break space counts as blank.
    EXPECT_FALSE(Needle::parse(" \t\u00a0"));
}

// Text and amount are judged separately, so either may match alone. Amounts compare without their
// sign: "-300" finds 300.00. A whole number accepts any kopecks, so 1500 finds -1500.99 but not
// 1501.00, while 300.5 finds 300.50 and not 300.51.
TEST(Needle, TextAndAmountTests) {
    struct Case {
        std::string_view needle;
        std::string_view text;
        std::string_view amount;
        bool text_matches;
        bool amount_matches;
    };
    for (const Case& c : std::vector<Case>{
             {"ghbdtn", "Перевод: Привет!", "1.00", true, false},
             {"McDonald's", "MCDONALDS 77", "1.00", true, false},
             {"пятерочка", "PYATEROCHKA 1234", "1.00", true, false},
             {"vfuybn", "Магнит у дома", "1.00", true, false},
             {"борщ", "BORSHCH CAFE", "1.00", true, false},
             {"ёлка", "ЕЛКА", "1.00", true, false},
             {"1 500,50", "оплата 1 500,50", "-1500.5", true, true},
             {"1500", "x", "-1500.99", false, true},
             {"1500", "x", "1501.00", false, false},
             {"-300", "x", "300.00", false, true},
             {"300.5", "x", "300.50", false, true},
             {"300.5", "x", "300.51", false, false},
             {"zzzz", "PYATEROCHKA", "1.00", false, false},
             {"қазақ", "ҚАЗАҚ ТЕЛЕКОМ", "1.00", true, false},
             {"σοφία", "ΣΟΦΊΑ", "1.00", true, false},
         }) {
        SCOPED_TRACE(std::string(c.needle) + " / " + std::string(c.text));
        auto needle = Needle::parse(c.needle);
        ASSERT_TRUE(needle);
        EXPECT_EQ(needle->text(c.text), c.text_matches);
        EXPECT_EQ(needle->amount(*Decimal::parse(c.amount)), c.amount_matches);
    }
}

// Different spellings must fold to one form to meet: "борщ" and "borshch" both become "borsch",
// "ксерокс" and "xerox" both "kseroks". Hard and soft signs and apostrophes vanish, and w becomes
// v.
TEST(Fold, SpellsRussianInLatinAndMeetsLatinForms) {
    struct Case {
        std::string_view text, want;
    };
    for (auto [text, want] : std::initializer_list<Case>{
             {"борщ", "borsch"}, {"borshch", "borsch"}, {"ксерокс", "kseroks"}, {"xerox", "kseroks"},
             {"хлеб", "hleb"},   {"khleb", "hleb"},     {"Съешь", "sesh"},     {"Wildberries", "vildberries"},
             {"McDonald’s", "mcdonalds"}, {"İ", "i\u0307"},
         }) {
        EXPECT_EQ(fold(text), want) << text;
    }
    // The swap works in both directions, and punctuation keys that carry a Russian letter turn
    // into it; the space stays.
    EXPECT_EQ(swap_layout("ghbdtn"), "привет");
    EXPECT_EQ(swap_layout("привет, мир"), "ghbdtnб vbh");
    EXPECT_EQ(swap_layout("q[]"), "йхъ");
}

TEST(Lower, EveryScriptAndBrokenBytes) {
    struct Case {
        // `unicode` keeps ё, `lowered` turns it into е, and `folded` also spells Russian letters
        // in Latin.
        std::string_view text, unicode, lowered, folded;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"ЁЛКА Ёж", "ёлка ёж", "елка еж", "elka ezh"},
             {"ΣΟΦΊΑ", "σοφία", "σοφία", "σοφία"},
             {"\u212A", "k", "k", "k"},                          // the Kelvin sign lowers to a Latin k
             {"\u01C5\u216B", "\u01C6\u217B", "\u01C6\u217B", "\u01C6\u217B"},  // titlecase ǅ, Roman numeral Ⅻ
             {"ҚАЗАҚ Ўзбек", "қазақ ўзбек", "қазақ ўзбек", "қazaқ ўzbek"},  // letters outside Russian stay
             {"\xD0\xD0\x90\xFF!", "\xD0\xD0\xB0\xFF!", "\xD0\xD0\xB0\xFF!", "\xD0" "a\xFF!"},  // broken bytes stay
             {"\xE2\x80", "\xE2\x80", "\xE2\x80", "\xE2\x80"},
             {"Щи ШЧ КХ Xerox WWW", "щи шч кх xerox www", "щи шч кх xerox www", "schi sch h kseroks vvv"},
             {"O'Neil’s", "o'neil’s", "o'neil’s", "oneils"},
         }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(lower_unicode(c.text), c.unicode);
        EXPECT_EQ(lower(c.text), c.lowered);
        EXPECT_EQ(fold(c.text), c.folded);
        // Folding text that is already lowered must change nothing in the result.
        EXPECT_EQ(fold(lower(c.text)), c.folded);
        // The buffer starts with other text, so output that was appended or left partly
        // overwritten would show.
        std::string reused = "left over from another text";
        lower_to(c.text, reused);
        EXPECT_EQ(reused, c.lowered);
        fold_to(c.text, reused);
        EXPECT_EQ(reused, c.folded);
    }
}

// Enough texts that the forms are made on several threads where the machine has the cores.
TEST(BookForms, EveryTextInItsFormsWhateverTheStretch) {
    std::vector<std::string> owned;
    // Mixes three shapes: 1 gives the Cyrillic text, 3 an empty one, 6 "Xerox 6". The empty texts
    // check that neighbours keep their own bounds.
    for (int i = 0; i < 20000; ++i)
        owned.push_back(i % 3 ? fmt::format("ПЯТЁРОЧКА {} Щёлково", i) : i % 2 ? "" : fmt::format("Xerox {}", i));
    // The views point into `owned`, which must not change from here on.
    std::vector<std::string_view> texts(owned.begin(), owned.end());
    BookForms forms(texts);
    for (std::uint32_t i = 0; i < texts.size(); ++i) {
        ASSERT_EQ(forms.lowered(i), lower(texts[i])) << i;
        ASSERT_EQ(forms.folded(i), fold(texts[i])) << i;
    }
    // Checks just that an empty book can be built.
    BookForms none({});
    BookForms one({"Ёлка"});
    EXPECT_EQ(one.folded(0), "elka");
}

}  // namespace
}  // namespace vornelok::view::search
