/*
 * Turns the broker's JSON integers, unit-and-nano pairs and RFC 3339 texts into exact values, and
 * instants back into text. A time is first split into checked fields and then moved to UTC by its
 * offset; writing splits the count of seconds into days and a rest again. The Moscow functions add
 * their three hours before that split, so the date and the clock time agree. Input that does not
 * read gives nothing, or an error for times, never a partial value.
 */
#include "core/invest/wire.hpp"

#include <charconv>
#include <limits>

#include "core/text.hpp"

namespace vornelok::invest::wire {
namespace {

using namespace std::chrono;

constexpr int kNanoDigits = 9;
constexpr std::int64_t kMoscowOffset = 3 * 3600;
constexpr std::int64_t kDaySeconds = 86400;

// Reads exactly `count` ASCII digits at `at`.
std::optional<int> digits(std::string_view text, size_t at, size_t count) {
    // Checked before any character is read, so callers may ask for positions past the end of a
    // short text.
    if (at + count > text.size()) return std::nullopt;
    int value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// The fields as written, still on the text's own clock; parse_time takes the offset off.
struct Parts {
    Date day;
    int hour = 0, minute = 0, second = 0;
    std::int32_t nanos = 0;
    int offset = 0;  // seconds east of UTC
};

std::optional<Parts> parts(std::string_view text) {
    auto year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
    auto hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
    // The seconds were read from positions 17 and 18, so the text has at least 19 characters here
    // and the separators can be indexed freely.
    if (text[4] != '-' || text[7] != '-' || (text[10] != 'T' && text[10] != 't') || text[13] != ':' ||
        text[16] != ':')
        return std::nullopt;
    Parts p{Date{std::chrono::year(*year), std::chrono::month(*month), std::chrono::day(*day)}, *hour, *minute,
            *second};
    // ok() refuses days the calendar lacks, such as 30 February. Second 60 is let in for leap
    // seconds and comes out as the first second of the next minute.
    if (!p.day.ok() || p.hour > 23 || p.minute > 59 || p.second > 60) return std::nullopt;
    size_t at = 19;
    if (at < text.size() && text[at] == '.') {
        size_t start = ++at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
        size_t count = at - start;
        // A dot needs a digit after it, and nine digits at most keep the value within 32 bits.
        if (count == 0 || count > kNanoDigits) return std::nullopt;
        p.nanos = *digits(text, start, count);
        // Scales the fraction to nanoseconds: ".5" reads as 5 and is multiplied by ten eight
        // times, giving 500000000.
        for (size_t i = count; i < kNanoDigits; ++i) p.nanos *= 10;
    }
    if (at >= text.size()) return std::nullopt;
    if ((text[at] == 'Z' || text[at] == 'z') && at + 1 == text.size()) return p;
    if (text[at] != '+' && text[at] != '-') return std::nullopt;
    auto oh = digits(text, at + 1, 2), om = digits(text, at + 4, 2);
    // The minutes having been read proves that the text reaches at + 6, so the colon at at + 3 is
    // there to look at.
    if (!oh || !om || at + 6 != text.size() || text[at + 3] != ':' || *oh > 23 || *om > 59) return std::nullopt;
    p.offset = (*oh * 3600 + *om * 60) * (text[at] == '-' ? -1 : 1);
    return p;
}

// Floor division, so instants before 1970 land on the right day.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    // C++ division rounds towards zero: -1 / 86400 is 0 with remainder -1, and the correction
    // makes it day -1, the last of 1969.
    std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

Result<Instant> parse_time(std::string_view text) {
    auto p = parts(text);
    if (!p) return fail("не время RFC 3339: {}", text::quote(text));
    auto local = sys_days(p->day) + hours(p->hour) + minutes(p->minute) + seconds(p->second);
    // Local time is ahead of UTC by the offset, so it is subtracted: 00:30 at +03:00 becomes 21:30
    // of the day before.
    return Instant{local - seconds(p->offset), p->nanos};
}

std::string time_text(Instant instant) {
    std::int64_t total = instant.seconds.time_since_epoch().count();
    std::int64_t days = floor_div(total, kDaySeconds);
    // Between 0 and 86399 even for a negative total, because the days were rounded down.
    std::int64_t rest = total - days * kDaySeconds;
    Date day{sys_days(std::chrono::days(days))};
    std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(day.year()),
                                  static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()), rest / 3600,
                                  rest / 60 % 60, rest % 60);
    if (instant.nanos != 0) {
        std::string fraction = fmt::format("{:09}", instant.nanos);
        // Drops trailing groups of three zeros but keeps at least one group: 500000000 is written
        // as .500, and 123456700 keeps all nine digits.
        size_t keep = kNanoDigits;
        while (keep > 3 && fraction.compare(keep - 3, 3, "000") == 0) keep -= 3;
        out += "." + fraction.substr(0, keep);
    }
    return out + "+00:00";
}

Date moscow_day(Instant instant) {
    std::int64_t local = instant.seconds.time_since_epoch().count() + kMoscowOffset;
    return Date{sys_days(std::chrono::days(floor_div(local, kDaySeconds)))};
}

std::string moscow_time(Instant instant) {
    std::int64_t local = instant.seconds.time_since_epoch().count() + kMoscowOffset;
    std::int64_t of_day = local - floor_div(local, kDaySeconds) * kDaySeconds;
    return fmt::format("{:02}:{:02}", of_day / 3600, of_day / 60 % 60);
}

std::optional<std::int64_t> integer(const nlohmann::json& value) {
    // Goes first because the JSON library also counts unsigned numbers as integers; read as
    // signed, one above the largest int64 would change its value.
    if (value.is_number_unsigned()) {
        auto n = value.get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(n);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (!value.is_string()) return std::nullopt;
    std::string_view text = value.get_ref<const std::string&>();
    // from_chars reads "-…" itself (down to the smallest value) but no "+"; both need a digit after.
    std::string_view rest = text;
    if (!text.empty() && text.front() == '+') rest = text.substr(1);
    std::string_view unsigned_part = (!rest.empty() && rest.front() == '-') ? rest.substr(1) : rest;
    // True only when both a plus and a minus were skipped; otherwise "+-5" would be read as -5.
    if (rest.data() != text.data() && unsigned_part.size() != rest.size()) return std::nullopt;
    if (unsigned_part.empty() || unsigned_part.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    std::int64_t n = 0;
    auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), n);
    // The text is known to be all digits by now, so what fails here is a number outside 64 bits.
    if (error != std::errc() || end != rest.data() + rest.size()) return std::nullopt;
    return n;
}

std::optional<Decimal> decimal(const nlohmann::json& value) {
    // An absent part counts as zero, so an empty object is 0, while a part that is present but
    // null or fractional refuses the whole value.
    if (!value.is_object()) return std::nullopt;
    std::int64_t units = 0, nano = 0;
    if (auto it = value.find("units"); it != value.end()) {
        auto read = integer(*it);
        if (!read) return std::nullopt;
        units = *read;
    }
    if (auto it = value.find("nano"); it != value.end()) {
        auto read = integer(*it);
        if (!read) return std::nullopt;
        nano = *read;
    }
    auto sum = Decimal(units).checked_add(*Decimal::from_parts(nano, kNanoDigits));
    if (!sum) return std::nullopt;
    return sum->normalize();
}

}  // namespace vornelok::invest::wire
