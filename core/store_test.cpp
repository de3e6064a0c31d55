/*
 * Checks the conversions between typed values and the text or integers they are stored as, and the
 * two-place form used to show money. Most tests walk a table of inputs and wanted results.
 * Failures are compared by their Russian text, whole or by its beginning, so rewording a message
 * in the store code breaks these tests too. The cases are independent and open no database.
 */
#include "core/store.hpp"

#include <initializer_list>

#include <gtest/gtest.h>

#include "core/view.hpp"

namespace vornelok::store_test {
namespace {

using namespace std::chrono;

// A mistyped literal makes `value()` throw, so it fails its test instead of being compared as some
// other amount.
Decimal D(std::string_view text) { return Decimal::parse(text).value(); }

TEST(Store, DatesRoundTripThroughIsoText) {
    Date march5{year{2024}, March, day{5}};
    EXPECT_EQ(store::iso(march5), "2024-03-05");
    EXPECT_EQ(store::parse_iso("2024-03-05").value(), march5);
    EXPECT_EQ(store::iso(Date{year{2023}, December, day{31}}), "2023-12-31");
}

TEST(Store, BadStoredDateNamesTheQuotedText) {
    struct Case { std::string text, starts; };
    // The last case fixes where the quoted text is cut: 10 characters of date, 1 newline and 89 of
    // the x's make 100 bytes, counted before the newline is escaped, and then comes the ellipsis.
    for (auto [text, starts] : std::initializer_list<Case>{
             {"2024-03-05 ", R"(не дата "2024-03-05 ": )"},
             {"2023-02-29", R"(не дата "2023-02-29": )"},
             {"05.03.2024", R"(не дата "05.03.2024": )"},
             {"", R"(не дата "": )"},
             {"2024\"-03", R"(не дата "2024\"-03": )"},
             {"2024-03-05\n" + std::string(1 << 20, 'x'), "не дата \"2024-03-05\\n" + std::string(89, 'x') + "\"…: "},
         }) {
        auto got = store::parse_iso(text);
        ASSERT_FALSE(got) << text;
        EXPECT_TRUE(got.error().starts_with(starts)) << got.error();
        EXPECT_GT(got.error().size(), starts.size()) << "the cause follows the colon";
        EXPECT_LT(got.error().size(), 400u) << "a megabyte of a bad date is cut";
    }
}

TEST(Store, MinorUnitsRoundHalvesToEven) {
    struct Case { std::string_view amount; std::int64_t want; };
    // Ties go to the even neighbour: "2.345" is 234.5 minor units and gives 234, while "2.355" is
    // 235.5 and gives 236. The last two rows are the exact ends of int64, which must still
    // convert.
    for (auto [amount, want] : std::initializer_list<Case>{
             {"0.005", 0},
             {"0.015", 2},
             {"-0.015", -2},
             {"2.345", 234},
             {"2.355", 236},
             {"3", 300},
             {"-12.5", -1250},
             {"92233720368547758.07", 9223372036854775807},
             {"-92233720368547758.08", std::numeric_limits<std::int64_t>::min()},
         }) {
        SCOPED_TRACE(amount);
        EXPECT_EQ(store::minor(D(amount)).value(), want);
    }
}

TEST(Store, MinorUnitsOutsideInt64Fail) {
    // The third amount is in range until it is rounded: 9223372036854775807.5 ties to the even
    // ...808, one past the maximum, so the limit has to hold for the rounded value.
    for (std::string_view amount : {"92233720368547758.08", "-92233720368547758.09", "92233720368547758.075",
                                    "170141183460469231731687303715884105727"}) {
        SCOPED_TRACE(amount);
        EXPECT_EQ(store::minor(D(amount)).error(), "сумма в пределах i64");
    }
}

TEST(Store, StoredNumbersAreReadIntoTheirColumnsDomain) {
    constexpr store::Domain kPercent{2, Decimal(0), Decimal(100), "меньше нуля"};
    // Nine places are allowed here, so "1.0000000001" with its ten is refused, while both ends of
    // the signed 128-bit range are read.
    constexpr store::Domain kAny = store::any_value(9);
    struct Case {
        std::string_view text;
        const store::Domain& domain;
        std::string_view want;  // the value, or the error
    };
    for (auto [text, domain, want] : std::initializer_list<Case>{
             {"12.50", kPercent, "12.50"},
             {"0", kPercent, "0"},
             {"100.0000000000", kPercent, "100.00"},  // both ends included; only zeros go
             {"100.01", kPercent, "не число \"100.01\": число слишком велико"},
             {"-0.01", kPercent, "не число \"-0.01\": меньше нуля"},
             {"0.125", kPercent, "не число \"0.125\": больше 2 знаков после точки"},
             {"-100.001", kPercent, "не число \"-100.001\": больше 2 знаков после точки"},  // places first
             {"-0.000000001", kAny, "-0.000000001"},
             {"170141183460469231731687303715884105727", kAny, "170141183460469231731687303715884105727"},
             {"-170141183460469231731687303715884105728", kAny, "-170141183460469231731687303715884105728"},
             {"1.0000000001", kAny, "не число \"1.0000000001\": больше 9 знаков после точки"},
             {"12,5", kAny, "не число \"12,5\": недопустимый символ в числе"},
         }) {
        SCOPED_TRACE(text);
        auto got = store::number(text, domain);
        // One wanted column serves both outcomes, so a number accepted by mistake shows up as a
        // mismatch with the error text.
        EXPECT_EQ(got ? got->to_string() : got.error(), want);
    }
    // `within` starts from a parsed decimal, yet must word its refusal just as `number` does for
    // text.
    EXPECT_EQ(store::within(D("-3.5"), kPercent), fail("не число \"-3.5\": меньше нуля"));
    EXPECT_TRUE(store::within(D("3.5"), kPercent));
}

TEST(Store, DatabaseErrorKeepsTheLibraryText) {
    EXPECT_EQ(store::db_err("database is locked"), "база: database is locked");
}

TEST(ViewMoney, WritesTwoPlacesHalvesToEven) {
    struct Case { std::string_view amount, want; };
    // "1234.565" is 123456.5 hundredths and drops to the even 123456. Negative amounts that round
    // to zero lose their minus.
    for (auto [amount, want] : std::initializer_list<Case>{
             {"7", "7.00"},
             {"1234.565", "1234.56"},
             {"-1234.575", "-1234.58"},
             {"-0.75", "-0.75"},
             {"0", "0.00"},
             {"-0.001", "0.00"},
             {"-0.005", "0.00"},
             {"1234.5", "1234.50"},
             {"1000000.00", "1000000.00"},
         }) {
        SCOPED_TRACE(amount);
        EXPECT_EQ(view::money(D(amount)), want);
    }
}

}  // namespace
}  // namespace vornelok::store_test
