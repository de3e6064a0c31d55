/*
 * Checks the wire encodings with tables of input and expected result, one row to a trace so that a
 * failure names its input. Integers and decimals are tried at the ends of the 64-bit range and
 * with the wrong JSON kinds. Times are read, written, read again and turned into a Moscow day; the
 * last two tests cover refused texts and the order of written ones.
 */
#include "core/invest/wire.hpp"

#include <gtest/gtest.h>

#include "core/date.hpp"

namespace vornelok::invest::wire {
namespace {

using nlohmann::json;

TEST(WireInteger, ReadsStringsAndWholeNumbersOfSixtyFourBits) {
    struct Case {
        json value;
        std::optional<std::int64_t> want;
    };
    // Text and numbers are held to the same range: 9223372036854775807 is read in both forms and
    // one more is refused in both. 5.0 and 1e3 are whole, but the JSON library holds them as
    // floating point, so they are refused.
    for (const auto& c : std::initializer_list<Case>{
             {"+42", 42},
             {"-0", 0},
             {"-17", -17},
             {"9223372036854775807", INT64_MAX},
             {"-9223372036854775808", INT64_MIN},
             {"9223372036854775808", std::nullopt},
             {"+", std::nullopt},
             {"-", std::nullopt},
             {"+-5", std::nullopt},
             {"", std::nullopt},
             {" 5", std::nullopt},
             {"5 ", std::nullopt},
             {"1.5", std::nullopt},
             {json(7), 7},
             {json(-7), -7},
             {json(9223372036854775807ULL), INT64_MAX},
             {json(9223372036854775808ULL), std::nullopt},
             {json(5.0), std::nullopt},
             {json::parse("1e3"), std::nullopt},
             {json(nullptr), std::nullopt},
             {json(true), std::nullopt},
             {json::array(), std::nullopt},
         }) {
        SCOPED_TRACE(c.value.dump());
        EXPECT_EQ(integer(c.value), c.want);
    }
}

TEST(WireDecimal, AddsUnitsAndNanoWithIndependentSigns) {
    struct Case {
        std::string_view value;
        std::optional<std::string_view> want;
    };
    // The signs of the two parts are independent: 1 and -500000000 make 0.5. Nor does nano have to
    // stay below one unit: in the row with both parts at the 64-bit minimum it carries 9223372036
    // into the units.
    for (const auto& c : std::initializer_list<Case>{
             {R"({"units": "152", "nano": 400000000})", "152.4"},
             {R"({"units": "1000"})", "1000"},
             {R"({"units": "-3", "nano": -250000000})", "-3.25"},
             {R"({"nano": 5})", "0.000000005"},
             {R"({})", "0"},
             {R"({"units": 1, "nano": -500000000})", "0.5"},
             {R"({"units": "0", "nano": 0, "currency": "rub"})", "0"},
             {R"({"units": "-9223372036854775808", "nano": -9223372036854775808})",
              "-9223372046078147844.854775808"},
             {R"({"units": 1.5})", std::nullopt},
             {R"({"units": null})", std::nullopt},
             {R"({"nano": "x"})", std::nullopt},
             {R"("abc")", std::nullopt},
             {R"(12)", std::nullopt},
         }) {
        SCOPED_TRACE(c.value);
        auto got = decimal(json::parse(c.value));
        // Stops the test on a mismatch, so that below a value read also means an expected one to
        // compare with.
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (got) {
            EXPECT_EQ(got->to_string(), *c.want);
        }
    }
}

TEST(WireTime, ReadsRfc3339AndWritesUtcWithTheFewestExactFractionDigits) {
    struct Case {
        std::string_view text;
        std::string_view written;
        std::string_view moscow;
    };
    // Moscow's day begins at 21:00 UTC, so 20:59:59 and 21:30 on 31 March fall on different dates.
    // The 1969 row is 10801 seconds before the epoch, -1 after the three hours are added; rounding
    // towards zero would call it 1 January 1970. The last row passes into year 10000, which only
    // the Moscow date shows.
    for (const auto& c : std::initializer_list<Case>{
             {"2024-03-31T21:30:00Z", "2024-03-31T21:30:00+00:00", "2024-04-01"},
             {"2024-03-31T20:59:59Z", "2024-03-31T20:59:59+00:00", "2024-03-31"},
             {"2024-03-31t20:59:59z", "2024-03-31T20:59:59+00:00", "2024-03-31"},
             {"2024-04-01T00:30:00+03:00", "2024-03-31T21:30:00+00:00", "2024-04-01"},
             {"2024-03-31T23:00:00-02:30", "2024-04-01T01:30:00+00:00", "2024-04-01"},
             {"2024-01-01T00:00:00.5Z", "2024-01-01T00:00:00.500+00:00", "2024-01-01"},
             {"2024-01-01T00:00:00.123456Z", "2024-01-01T00:00:00.123456+00:00", "2024-01-01"},
             {"2024-01-01T00:00:00.1234567Z", "2024-01-01T00:00:00.123456700+00:00", "2024-01-01"},
             {"2024-01-01T00:00:00.000000001Z", "2024-01-01T00:00:00.000000001+00:00", "2024-01-01"},
             {"2024-01-01T00:00:00.000Z", "2024-01-01T00:00:00+00:00", "2024-01-01"},
             {"1970-01-01T00:00:00Z", "1970-01-01T00:00:00+00:00", "1970-01-01"},
             {"1969-12-31T20:59:59Z", "1969-12-31T20:59:59+00:00", "1969-12-31"},
             {"0001-01-01T00:00:00Z", "0001-01-01T00:00:00+00:00", "0001-01-01"},
             {"9999-12-31T23:59:59Z", "9999-12-31T23:59:59+00:00", "10000-01-01"},
         }) {
        SCOPED_TRACE(c.text);
        auto got = parse_time(c.text);
        ASSERT_TRUE(got) << got.error();
        EXPECT_EQ(time_text(*got), c.written);
        // The written form has to read back as the same instant, nanoseconds included, or a stored
        // time would change when loaded.
        auto back = parse_time(time_text(*got));
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, *got);
        Date day = moscow_day(*got);
        EXPECT_EQ(fmt::format("{:04}-{:02}-{:02}", static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
                              static_cast<unsigned>(day.day())),
                  c.moscow);
    }
}

TEST(WireTime, RefusesWhatIsNotRfc3339) {
    // Most rows break one rule each: no offset, a space for the "T", a day the calendar lacks,
    // hour 24, a dot without digits, ten fraction digits, an offset without its colon, or
    // something after the end. The full-width digits of the last row are several bytes each and
    // none of them is an ASCII digit.
    for (std::string_view text : {"", "2024-03-31", "2024-03-31T21:30:00", "2024-03-31 21:30:00Z",
                                  "2024-02-30T00:00:00Z", "2024-03-31T24:00:00Z", "2024-03-31T21:30:00.Z",
                                  "2024-03-31T21:30:00.1234567890Z", "2024-03-31T21:30:00+0300",
                                  "2024-03-31T21:30:00+03:00x", "2024-03-31T21:30:00ZZ", "２０２４-03-31T21:30:00Z"}) {
        SCOPED_TRACE(text);
        auto got = parse_time(text);
        ASSERT_FALSE(got);
        // Only the fixed start is compared, since the rest of the message quotes the input.
        EXPECT_TRUE(got.error().starts_with("не время RFC 3339: ")) << got.error();
    }
}

TEST(WireTime, StoredTextsSortInTimeOrder) {
    std::vector<std::string> texts;
    // Given out of order and with fractions that are written in none, three, six and nine digits,
    // so the sort has to hold across different lengths.
    for (std::string_view t : {"2024-01-01T00:00:00.5Z", "2024-01-01T00:00:00Z", "2024-01-01T00:00:00.25Z",
                               "2024-01-01T00:00:00.000001Z", "2023-12-31T23:59:59.999999999Z"}) {
        texts.push_back(time_text(*parse_time(t)));
    }
    // Compares bytes: "+" comes before "." in ASCII, so a whole second sorts ahead of the same
    // second with a fraction.
    std::ranges::sort(texts);
    EXPECT_EQ(texts, (std::vector<std::string>{"2023-12-31T23:59:59.999999999+00:00", "2024-01-01T00:00:00+00:00",
                                               "2024-01-01T00:00:00.000001+00:00", "2024-01-01T00:00:00.250+00:00",
                                               "2024-01-01T00:00:00.500+00:00"}));
}

}  // namespace
}  // namespace vornelok::invest::wire
