/*
 * Turns text into calendar dates and back. A reader checks length and separators, has number()
 * extract each field, then passes the three integers to checked(), which refuses a day the
 * calendar lacks. Bad form and an impossible day therefore give different errors. The writers are
 * plain zero-padded formatting.
 */
#include "core/date.hpp"

#include <ctime>

#include <fmt/format.h>

namespace vornelok::date {
namespace {

// Reads exactly `width` ASCII digits at `pos`.
bool number(std::string_view text, std::size_t pos, std::size_t width, int& out) {
    out = 0;
    for (std::size_t i = pos; i < pos + width; ++i) {
        char c = text[i];
        if (c < '0' || c > '9') return false;
        out = out * 10 + (c - '0');
    }
    return true;
}

Result<Date> checked(int year, int month, int day) {
    Date d{std::chrono::year{year}, std::chrono::month{unsigned(month)}, std::chrono::day{unsigned(day)}};
    if (!d.ok()) return fail("такого дня нет в календаре");
    return d;
}

}  // namespace

Result<Date> parse_ymd(std::string_view text) {
    int y, m, d;
    // The length test must come first: number() has no bounds check, and the short-circuit keeps
    // its indexing, and the separator tests, inside the text.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !number(text, 0, 4, y) ||
        !number(text, 5, 2, m) || !number(text, 8, 2, d))
        return fail("ожидается ГГГГ-ММ-ДД");
    return checked(y, m, d);
}

Result<Date> parse_dmy(std::string_view text) {
    int y, m, d;
    if (text.size() != 10 || text[2] != '.' || text[5] != '.' || !number(text, 0, 2, d) ||
        !number(text, 3, 2, m) || !number(text, 6, 4, y))
        return fail("ожидается ДД.ММ.ГГГГ");
    return checked(y, m, d);
}

std::string ymd(Date day) {
    return fmt::format("{:04}-{:02}-{:02}", int(day.year()), unsigned(day.month()), unsigned(day.day()));
}

std::string dmy(Date day) {
    return fmt::format("{:02}.{:02}.{:04}", unsigned(day.day()), unsigned(day.month()), int(day.year()));
}

std::string month(Date day) { return fmt::format("{:04}-{:02}", int(day.year()), unsigned(day.month())); }

Date today() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0, so March 2024 arrives as 124 and 2.
    return Date{std::chrono::year{local.tm_year + 1900}, std::chrono::month{unsigned(local.tm_mon + 1)},
                std::chrono::day{unsigned(local.tm_mday)}};
}

}  // namespace vornelok::date
