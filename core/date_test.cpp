/*
 * Runs the date readers and writers on fixed texts: one date through both forms, texts each reader
 * must refuse, and which of the two error texts comes back.
 */
#include "core/date.hpp"

#include <initializer_list>

#include <gtest/gtest.h>

namespace vornelok {
namespace {

using namespace std::chrono;

TEST(Date, ReadsAndWritesBothForms) {
    Date march5{year{2024}, March, day{5}};
    EXPECT_EQ(date::parse_ymd("2024-03-05").value(), march5);
    EXPECT_EQ(date::parse_dmy("05.03.2024").value(), march5);
    EXPECT_EQ(date::ymd(march5), "2024-03-05");
    EXPECT_EQ(date::dmy(march5), "05.03.2024");
    EXPECT_EQ(date::month(march5), "2024-03");
    // A three-digit year must still come out with four digits.
    EXPECT_EQ(date::ymd(Date{year{987}, January, day{9}}), "0987-01-09");
    EXPECT_EQ(date::parse_ymd("2024-02-29").value(), (Date{year{2024}, February, day{29}}));
}

TEST(Date, IsoReaderIsStrict) {
    // "+024-03-05" has the right length and separators and fails on its sign; "2023-02-29" fails
    // only in the calendar. Full-width digits take three UTF-8 bytes each, so that text fails on
    // length.
    for (std::string_view text : {"2023-02-29", "2024-13-01", "2024-00-10", "2024-04-31", "2024-03-5",
                                  "24-03-05", "2024-03-05 ", " 2024-03-05", "2024/03/05", "05.03.2024",
                                  "2024-0a-05", "", "+024-03-05", "２０２４-03-05"}) {
        SCOPED_TRACE(text);
        auto got = date::parse_ymd(text);
        // ASSERT leaves the test here if the text was accepted, because error() below needs a
        // failed result.
        ASSERT_FALSE(got);
        EXPECT_FALSE(got.error().empty());
    }
}

TEST(Date, DayMonthYearReaderIsStrict) {
    for (std::string_view text : {"29.02.2023", "32.01.2024", "01.13.2024", "5.03.2024", "05.03.24",
                                  "05-03-2024", "2024-03-05", " 05.03.2024", "05.03.2024.", "0５.03.2024"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(date::parse_dmy(text));
    }
}

TEST(Date, CalendarErrorDiffersFromFormError) {
    EXPECT_EQ(date::parse_ymd("2023-02-29").error(), "такого дня нет в календаре");
    EXPECT_EQ(date::parse_ymd("2023-2-28").error(), "ожидается ГГГГ-ММ-ДД");
    EXPECT_EQ(date::parse_dmy("2023-02-28").error(), "ожидается ДД.ММ.ГГГГ");
}

}  // namespace
}  // namespace vornelok
