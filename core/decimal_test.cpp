/*
 * Pins down the decimal arithmetic through exact texts: inputs are parsed, put through an
 * operation, and the printed result is compared. The printed form is used because equality ignores
 * the number of places, so equality alone would let 20 pass for 20.00. Two limits shape the cases:
 * the mantissa is a signed 128-bit integer, from -2^127 to 2^127 - 1, and a value has at most 28
 * decimal places. The checked functions report a value out of range as a result that tests false,
 * while the operators throw Failure for it.
 */
#include "core/decimal.hpp"

#include <functional>
#include <initializer_list>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>

namespace vornelok {
namespace {

// A text that fails to parse marks the test as failed but does not stop it: the caller goes on
// with a default Decimal, so later failures in the same case may only follow from this one.
Decimal D(std::string_view text) {
    auto d = Decimal::parse(text);
    // The streamed message is evaluated only when the check fails, so error() is not called on a
    // parsed value.
    EXPECT_TRUE(d) << text << ": " << d.error();
    return d.value_or(Decimal{});
}

// The scale is the count of digits written after the point, so 0.000 keeps three and "7." has
// none. A missing whole part prints as 0, and a negative zero loses its sign. The last three rows
// sit on the limits: 28 places, 2^127 - 1, and -2^127, which has no positive counterpart.
TEST(Decimal, ParseAndPrintKeepTheScale) {
    struct Case { std::string_view text, want; int scale; };
    for (auto [text, want, scale] : std::initializer_list<Case>{
             {"20.00", "20.00", 2},
             {"-12.5", "-12.5", 1},
             {"3", "3", 0},
             {"0.000", "0.000", 3},
             {"-0.00", "0.00", 2},
             {".5", "0.5", 1},
             {"7.", "7", 0},
             {"0.0000000000000000000000000001", "0.0000000000000000000000000001", 28},
             {"170141183460469231731687303715884105727", "170141183460469231731687303715884105727", 0},
             {"-170141183460469231731687303715884105728", "-170141183460469231731687303715884105728", 0},
         }) {
        SCOPED_TRACE(text);
        Decimal d = D(text);
        EXPECT_EQ(d.to_string(), want);
        EXPECT_EQ(d.scale(), scale);
    }
}

// Parsing takes the whole text or nothing: spaces are not trimmed, and a plus sign or a decimal
// comma is refused. The last two texts are well formed but out of range, one with 29 places and
// one equal to 2^127, a single unit above the largest mantissa.
TEST(Decimal, ParseRefusesWhatIsNotANumber) {
    for (std::string_view text : {"", "-", ".", "1.2.3", "1,5", "12a", "+3", " 1", "1 ", "--1",
                                  "0.00000000000000000000000000001",
                                  "170141183460469231731687303715884105728"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(Decimal::parse(text));
    }
}

TEST(Decimal, ComparesByValue) {
    EXPECT_EQ(D("20"), D("20.00"));
    EXPECT_EQ(D("-0.0"), D("0"));
    EXPECT_LT(D("-1.5"), D("-1.49"));
    // Mantissas cannot be compared as they stand: here they are 1 and 9999, and only at a common
    // five places, 10000 against 9999, does the order come out right.
    EXPECT_GT(D("0.1"), D("0.09999"));
    // Bringing -2^127 to 28 places would multiply its mantissa by 10^28, far out of range, so this
    // order too has to be found without a plain alignment.
    EXPECT_LT(D("-170141183460469231731687303715884105728"), D("-0.0000000000000000000000000001"));
    // Aligning these two overflows; the order must still be right.
    EXPECT_GT(D("170141183460469231731687303715884105727"), D("1.5"));
    EXPECT_LT(D("-170141183460469231731687303715884105727"), D("-1.5"));
    // Here the operand that cannot be scaled up is on the right, so both sides of the comparison
    // are covered.
    EXPECT_LT(D("1.5"), D("170141183460469231731687303715884105727"));
}

// Sums and differences take the larger scale of the two operands, and products add the scales, so
// trailing zeros are kept: 1234.56 times -0.5 has 2 + 1 places and prints as -617.280, not
// -617.28.
TEST(Decimal, ArithmeticIsExact) {
    struct Case { std::string_view a, b, sum, diff, product; };
    for (auto c : std::initializer_list<Case>{
             {"0.1", "0.2", "0.3", "-0.1", "0.02"},
             {"1234.56", "-0.5", "1234.06", "1235.06", "-617.280"},
             {"20.00", "3", "23.00", "17.00", "60.00"},
             {"-7.25", "-2.75", "-10.00", "-4.50", "19.9375"},
         }) {
        SCOPED_TRACE(std::string(c.a) + " " + std::string(c.b));
        EXPECT_EQ((D(c.a) + D(c.b)).to_string(), c.sum);
        EXPECT_EQ((D(c.a) - D(c.b)).to_string(), c.diff);
        EXPECT_EQ((D(c.a) * D(c.b)).to_string(), c.product);
    }
}

// The limit counts significant digits, not places: 1/3 has 28 places, 100/3 only 26, because two
// digits stand before the point. A quotient that ends earlier is not padded, so 10/4 is 2.5, yet
// 2.00/1 keeps the places of its dividend. The last digit is rounded, which is why 2/3 ends in 7.
TEST(Decimal, DividesToTwentyEightSignificantDigits) {
    struct Case { std::string_view a, b, want; };
    for (auto [a, b, want] : std::initializer_list<Case>{
             {"1", "3", "0.3333333333333333333333333333"},
             {"2", "3", "0.6666666666666666666666666667"},
             {"100", "3", "33.33333333333333333333333333"},
             {"10", "4", "2.5"},
             {"2.00", "1", "2.00"},
             {"1", "0.001", "1000"},
             {"-7", "2", "-3.5"},
             {"1", "-8", "-0.125"},
             {"0.5", "0.25", "2"},
             {"170141183460469231731687303715884105727", "170141183460469231731687303715884105727", "1"},
         }) {
        SCOPED_TRACE(std::string(a) + " / " + std::string(b));
        auto q = D(a).checked_div(D(b));
        // The assertion leaves the test on failure, because the next line dereferences the
        // quotient; the remaining rows are then not run.
        ASSERT_TRUE(q);
        EXPECT_EQ(q->to_string(), want);
    }
    // A zero written with places is still a zero divisor.
    EXPECT_FALSE(D("1").checked_div(D("0.00")));
}

TEST(Decimal, OverflowIsReportedNeverWrapped) {
    Decimal max = D("170141183460469231731687303715884105727");
    Decimal min = D("-170141183460469231731687303715884105728");
    EXPECT_FALSE(max.checked_add(D("1")));
    EXPECT_FALSE(min.checked_sub(D("1")));
    EXPECT_FALSE(max.checked_mul(D("2")));
    EXPECT_FALSE(max.checked_add(D("0.1")));  // aligning the scales overflows
    // The quotient 10^28 has 29 digits and is still answered in full, because it fits the
    // mantissa, whose upper limit is about 1.7 × 10^38.
    EXPECT_EQ(D("1").checked_div(D("0.0000000000000000000000000001"))->to_string(), "10000000000000000000000000000");
    EXPECT_FALSE(max.checked_div(D("0.1")));
    // Two places would need a mantissa 100 times the maximum, so widening the scale can fail even
    // though the value itself would not change.
    EXPECT_FALSE(max.rescaled(2));
    EXPECT_EQ(max.checked_add(D("-1"))->to_string(), "170141183460469231731687303715884105726");
}

// Operators return a plain Decimal and have no room for an error, so they throw. A zero divisor
// carries the same kTooLarge text as an overflow. Negation belongs here because -(-2^127) is
// 2^127, one more than the mantissa holds.
TEST(Decimal, OperatorsRaiseTooLargeInsteadOfWrapping) {
    Decimal max = D("170141183460469231731687303715884105727");
    Decimal min = D("-170141183460469231731687303715884105728");
    // std::function lets lambdas of different types share one table. Each runs only inside the try
    // below, so its exception is caught while the row's name is in the trace.
    for (const auto& [name, operation] : std::initializer_list<std::pair<std::string_view, std::function<Decimal()>>>{
             {"sum", [&] { return max + Decimal(1); }},
             {"difference", [&] { return min - Decimal(1); }},
             {"aligned sum", [&] { return max + D("0.1"); }},
             {"product", [&] { return max * Decimal(2); }},
             {"quotient", [&] { return max / D("0.1"); }},
             {"zero divisor", [&] { return Decimal(1) / Decimal(0); }},
             {"negation", [&] { return -min; }},
             {"in place", [&] { return Decimal(min) -= Decimal(1); }},
         }) {
        SCOPED_TRACE(name);
        try {
            (void)operation();
            // Reached only when the operation returns; the miss is recorded and the remaining rows
            // still run.
            ADD_FAILURE() << "no failure raised";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.text(), kTooLarge);
        }
    }
}

// Products whose mantissas overflow 128 bits but whose value, rounded to at most 28 places, fits;
// and quotients whose dividend, scaled up at once, would overflow. Only a value that does not fit
// overflows.
TEST(Decimal, ProductsAndQuotientsThatFitAreAnsweredExactly) {
    // In the first row the raw mantissa product is about 1.70142 × 10^38 at 30 places, just over
    // the limit of about 1.70141 × 10^38. Rounded to 28 places the mantissa is a hundred times
    // smaller and fits, so an answer is due.
    struct Case { std::string_view a, b, want; };
    for (auto [a, b, want] : std::initializer_list<Case>{
             // a dollar rate of 28 places times a purchase of 1,846,900.00 dollars
             {"92.1234567890123456789012345678", "1846900.00", "170142812.3436269012343626901232698200"},
             {"-92.1234567890123456789012345678", "1846900.00", "-170142812.3436269012343626901232698200"},
             {"1.2345678901234567890123456789", "12345678901.2345678901", "15241578753.2388367504663925640313976777"},
             // 56 places rounded to 28 in one step
             {"9999999999.9999999999999999999999999999", "1.0000000000000000000000000001",
              "10000000000.0000000000000000009999999999"},
             // halves to even on the 28th place
             {"10000000000.0000000000000000000000000001", "0.5", "5000000000.0000000000000000000000000000"},
             {"10000000000.0000000000000000000000000003", "-0.5", "-5000000000.0000000000000000000000000002"},
             // a zero place dropped where the value has no room for it
             {"1.00000000000000000000", "10000000000000000000", "10000000000000000000.0000000000000000000"},
         }) {
        SCOPED_TRACE(std::string(a) + " × " + std::string(b));
        Decimal::Mantissa raw;
        // Guards the table itself: a row whose raw product fits 128 bits would pass without
        // reaching the case meant here. The overflow is expected, and the message appears when it
        // does not happen.
        EXPECT_TRUE(__builtin_mul_overflow(D(a).mantissa(), D(b).mantissa(), &raw)) << "the raw product fits";
        auto product = D(a).checked_mul(D(b));
        ASSERT_TRUE(product);
        EXPECT_EQ(product->to_string(), want);
        // The product must not depend on the order of the operands, and the throwing operator must
        // agree with the checked function.
        EXPECT_EQ((D(b) * D(a)).to_string(), want);
    }
    // In the first row, scaling the dividend up front would need 10^37 × 10^28. In the last,
    // mantissa 2^127 - 1 at one place is divided by mantissa 1 at one place; the places cancel and
    // the quotient is 2^127 - 1, all 39 digits of it.
    for (auto [a, b, want] : std::initializer_list<Case>{
             {"10000000000000000000000000000000000000", "1.0000000000000000000000000000",
              "10000000000000000000000000000000000000"},
             {"170141183460469231731687303715884105727", "1.0", "170141183460469231731687303715884105727"},
             {"-170141183460469231731687303715884105728", "1", "-170141183460469231731687303715884105728"},
             {"17014118346046923173168730371588410572.7", "0.1", "170141183460469231731687303715884105727"},
         }) {
        SCOPED_TRACE(std::string(a) + " ÷ " + std::string(b));
        auto quotient = D(a).checked_div(D(b));
        ASSERT_TRUE(quotient);
        EXPECT_EQ(quotient->to_string(), want);
    }
    // Values that do not fit still overflow.
    Decimal max = D("170141183460469231731687303715884105727");
    Decimal min = D("-170141183460469231731687303715884105728");
    EXPECT_FALSE(max.checked_mul(D("1.1")));
    // The exact product is 170141183460469231731687303715884105727.5; half to even goes up to an
    // ending of 728, which is 2^127.
    EXPECT_FALSE(D("1.5").checked_mul(D("113427455640312821154458202477256070485")));  // ….5 rounds past the range
    // The quotient would be 2^127, the one value that leaves the range when divided by -1.
    EXPECT_FALSE(min.checked_div(D("-1")));
    EXPECT_FALSE(max.checked_div(D("-0.1")));
}

// A product that does not fit at its places is rounded, halves to even, to the most places that
// fit: a rate of 28 places times an amount up to 10^12 is an amount, never an overflow. The
// expected values are the exact products rounded so (Python's decimal module).
TEST(Decimal, ProductsThatDoNotFitAtTheirPlacesRoundToThePlacesThatFit) {
    // The number of places follows from the size of the product. In the first row 24691346872.66…
    // at 28 places would need a mantissa of about 2.47 × 10^38, over the limit of about 1.70 ×
    // 10^38, so 27 are kept. The second, 1234567890123.45…, has leading digits below that limit
    // and so keeps 39 digits, 13 before the point and 26 after it.
    struct Case { std::string_view a, b, want; };
    // The row with -0.5 and 2^127 - 1 has room for no places at all: the exact product ends in
    // 863.5, and the tie goes to the even 864.
    for (auto [a, b, want] : std::initializer_list<Case>{
             {"1.2345678901234567890123456789", "19999991146.86", "24691346872.666765012666676501241976303"},
             {"1.2345678901234567890123456789", "1000000000000", "1234567890123.45678901234567890000000000"},
             {"1.2345678901234567890123456789", "999999999999.99", "1234567890123.44444333344444433210987654"},
             {"1.2345678901234567890123456789", "-123456789012.345678", "-152415787532.388366392318256639079409876"},
             {"1.2345678901234567890123456789", "1000000000000.000000001", "1234567890123.45678901358024679012345679"},
             {"1.2345678901234567890123456789", "0.01", "0.0123456789012345678901234568"},
             {"1.2345678901234567890123456789", "7", "8.6419752308641975230864197523"},
             {"92.1234567890123456789012345678", "19999991146.86", "1842468320198.3866765012666676483241984"},
             {"92.1234567890123456789012345678", "1000000000000", "92123456789012.345678901234567800000000"},
             {"92.1234567890123456789012345678", "999999999999.99", "92123456789011.424444333344444343210988"},
             {"92.1234567890123456789012345678", "-123456789012.345678", "-11373266167889.0412126392318256527968300"},
             {"92.1234567890123456789012345678", "1000000000000.000000001", "92123456789012.345678993358024589012346"},
             {"92.1234567890123456789012345678", "0.01", "0.9212345678901234567890123457"},
             {"92.1234567890123456789012345678", "7", "644.8641975230864197523086419746"},
             {"-0.0123456789012345678901234567", "19999991146.86", "-246913468.7266676501266667632324205510"},
             {"-0.0123456789012345678901234567", "1000000000000", "-12345678901.2345678901234567000000000000"},
             {"-0.0123456789012345678901234567", "999999999999.99", "-12345678901.2344444333344443543210987654"},
             {"-0.0123456789012345678901234567", "-123456789012.345678", "1524157875.3238836639231825554031398767"},
             {"-0.0123456789012345678901234567", "1000000000000.000000001", "-12345678901.2345678901358023789012345679"},
             {"-0.0123456789012345678901234567", "0.01", "-0.0001234567890123456789012346"},
             {"-0.0123456789012345678901234567", "7", "-0.0864197523086419752308641969"},
             {"9.9999999999999999999999999999", "19999991146.86", "199999911468.59999999999999999800000089"},
             {"9.9999999999999999999999999999", "1000000000000", "9999999999999.9999999999999999000000000"},
             {"9.9999999999999999999999999999", "999999999999.99", "9999999999999.8999999999999999000000000"},
             {"9.9999999999999999999999999999", "-123456789012.345678", "-1234567890123.45677999999999998765432110"},
             {"9.9999999999999999999999999999", "1000000000000.000000001", "10000000000000.0000000099999999000000000"},
             {"9.9999999999999999999999999999", "0.01", "0.1000000000000000000000000000"},
             {"9.9999999999999999999999999999", "7", "69.9999999999999999999999999993"},
             {"0.5000000000000000000000000000", "19999991146.86", "9999995573.4300000000000000000000000000"},
             {"0.5000000000000000000000000000", "1000000000000", "500000000000.00000000000000000000000000"},
             {"0.5000000000000000000000000000", "999999999999.99", "499999999999.99500000000000000000000000"},
             {"0.5000000000000000000000000000", "-123456789012.345678", "-61728394506.172839000000000000000000000"},
             {"0.5000000000000000000000000000", "1000000000000.000000001", "500000000000.00000000050000000000000000"},
             {"0.5000000000000000000000000000", "0.01", "0.0050000000000000000000000000"},
             {"0.5000000000000000000000000000", "7", "3.5000000000000000000000000000"},
             {"12345678901.2345678901234567890123456789", "19999991146.86", "246913468726667650126.66676501266667650"},
             {"12345678901.2345678901234567890123456789", "1000000000000", "12345678901234567890123.4567890123456789"},
             {"12345678901.2345678901234567890123456789", "999999999999.99", "12345678901234444433334.4444433334444443"},
             {"12345678901.2345678901234567890123456789", "-123456789012.345678", "-1524157875323883663923.18256639231825664"},
             {"12345678901.2345678901234567890123456789", "1000000000000.000000001", "12345678901234567890135.8024679135802468"},
             {"12345678901.2345678901234567890123456789", "0.01", "123456789.0123456789012345678901234568"},
             {"12345678901.2345678901234567890123456789", "7", "86419752308.641975230864197523086419752"},
             // rounded once from the exact product: place by place these end one unit apart
             {"8.3544788458783299674782589192", "333269390891.24", "2784292076179.6207690808019884791667671"},
             {"7.5512644370536419792845563945", "956658967248.30", "7223984837770.5526192106184228719698343"},
             {"5.7861400594450857683348469741", "771532055021.63", "4464192530706.6433919804356192069875155"},
             // halves to even at the last place that fits
             {"1.0000000000000000000000000005", "100000000001", "100000000001.000000000000000050000000000"},
             {"1.0000000000000000000000000015", "100000000001", "100000000001.000000000000000150000000002"},
             {"-1.0000000000000000000000000015", "100000000001", "-100000000001.000000000000000150000000002"},
             {"-0.5", "170141183460469231731687303715884105727", "-85070591730234615865843651857942052864"},
             {"1.0000000000000000000000000001", "17014118346.0469231731687303715884105727",
              "17014118346.046923173168730373289822407"},
         }) {
        SCOPED_TRACE(std::string(a) + " × " + std::string(b));
        auto product = D(a).checked_mul(D(b));
        ASSERT_TRUE(product);
        EXPECT_EQ(product->to_string(), want);
        EXPECT_EQ((D(b) * D(a)).to_string(), want);
    }
    // A dollar balance in roubles at a rate of 28 places, rounded to kopecks as the views do.
    EXPECT_EQ((D("19999991146.86") * D("1.2345678901234567890123456789")).round_dp(2).to_string(), "24691346872.67");
}

// The mantissas are small here, and only the limit of 28 places forces rounding: 14 + 15 places
// make 29. The exact results are 1.5, 2.5 and 3.5 units of the 28th place, so half to even gives
// 2, 2 and 4.
TEST(Decimal, MultiplicationBeyondTwentyEightPlacesRoundsHalfEven) {
    Decimal tiny = D("0.00000000000001");  // 14 places
    EXPECT_EQ((tiny * D("0.000000000000015")).to_string(), "0.0000000000000000000000000002");
    EXPECT_EQ((tiny * D("0.000000000000025")).to_string(), "0.0000000000000000000000000002");
    EXPECT_EQ((tiny * D("0.000000000000035")).to_string(), "0.0000000000000000000000000004");
}

// The two modes part only on an exact tie whose last kept digit is even: 2.345 becomes 2.34 or
// 2.35, while 2.355 and 2.3451 go up in both. Away from zero follows the sign, so -2.5 gives -3.
// round_dp only removes places: 1.5 asked for two stays 1.5.
TEST(Decimal, RoundsBothWays) {
    struct Case { std::string_view value; int places; std::string_view even, away; };
    for (auto [value, places, even, away] : std::initializer_list<Case>{
             {"2.345", 2, "2.34", "2.35"},
             {"2.355", 2, "2.36", "2.36"},
             {"-2.345", 2, "-2.34", "-2.35"},
             {"2.5", 0, "2", "3"},
             {"3.5", 0, "4", "4"},
             {"-2.5", 0, "-2", "-3"},
             {"2.3451", 2, "2.35", "2.35"},
             {"0.004", 2, "0.00", "0.00"},
             {"-0.004", 2, "0.00", "0.00"},
             {"-0.005", 2, "0.00", "-0.01"},
             {"1.5", 2, "1.5", "1.5"},
         }) {
        SCOPED_TRACE(value);
        EXPECT_EQ(D(value).round_dp(places, Rounding::HalfEven).to_string(), even);
        EXPECT_EQ(D(value).round_dp(places, Rounding::HalfAwayFromZero).to_string(), away);
    }
}

TEST(Decimal, RescaleNormalizeAndMinorUnits) {
    // Unlike round_dp, rescaled sets the number of places exactly, so it pads as well as cuts.
    EXPECT_EQ(D("3").rescaled(2)->to_string(), "3.00");
    // The tie gives the same 2.34 as round_dp with HalfEven, not the 2.35 of HalfAwayFromZero.
    EXPECT_EQ(D("2.345").rescaled(2)->to_string(), "2.34");
    EXPECT_EQ(D("-0.001").rescaled(2)->to_string(), "0.00");
    EXPECT_EQ(D("20.500").normalize().to_string(), "20.5");
    EXPECT_EQ(D("-0.00").normalize().to_string(), "0");
    // Only zeros after the point are dropped; those of a whole number are part of its value.
    EXPECT_EQ(D("100").normalize().to_string(), "100");
    // The argument counts hundredths, so the result has two places.
    EXPECT_EQ(Decimal::from_minor(-1250).to_string(), "-12.50");
    EXPECT_EQ(Decimal::from_minor(5).to_string(), "0.05");
    EXPECT_EQ(Decimal(-42).to_string(), "-42");
    // The scale is checked on its own: 29 places are refused however small the mantissa is.
    EXPECT_FALSE(Decimal::from_parts(1, 29));
    // Formatting through fmt keeps the scale, as to_string() does.
    EXPECT_EQ(fmt::format("{}", D("-1.20")), "-1.20");
}

// A zero carries no sign however it was reached, but it keeps its places: -0.50 times 0 prints as
// 0.00.
TEST(Decimal, NegativeZeroIsNeverPrinted) {
    EXPECT_EQ((D("1.00") - D("1.00")).to_string(), "0.00");
    EXPECT_EQ((D("-0.50") * D("0")).to_string(), "0.00");
    EXPECT_EQ((-D("0.00")).to_string(), "0.00");
    // Rounding can turn a negative value into zero, so a sign taken before rounding would print
    // -0.00.
    EXPECT_EQ(D("-0.001").round_dp(2).to_string(), "0.00");
    EXPECT_EQ(D("-0.4").round_dp(0, Rounding::HalfAwayFromZero).to_string(), "0");
}

}  // namespace
}  // namespace vornelok
