// Small routines every bank parser shares: required values, first pattern capture, the tail of
// a number, the statement period, the date shape and the value written beside a header label.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/pdf/line.hpp"
#include "core/regex.hpp"
#include "core/result.hpp"

namespace vornelok::parsers::common {

// The value when present, else "в выписке нет: {what}".
template <class T>
Result<T> need(std::optional<T> value, std::string_view what) {
    if (!value) return fail("в выписке нет: {}", what);
    return std::move(*value);
}

// Group 1 of the first text in which the pattern matches.
std::optional<std::string> first(const Regex& pattern, const std::vector<std::string_view>& texts);

// The last `n` characters (Unicode scalar values) of the text; the whole text when shorter.
std::string tail(std::string_view text, std::size_t n);

using Period = std::pair<std::chrono::year_month_day, std::chrono::year_month_day>;

// Groups 1 and 2 of the pattern's first match in `text`, each read as "%d.%m.%Y".
Result<Period> period(const Regex& pattern, std::string_view text);

// The whole text has the shape dd.mm.yyyy (the calendar is not asked).
bool is_date(std::string_view text);

// The value beside a label: the nearest cell to its right on the same row, or the rest of a
// line that begins with the label and a space.
std::optional<std::string> right_of(const std::vector<pdf::Line>& lines, std::string_view label);

}  // namespace vornelok::parsers::common
