// Test support for the format parsers: statement lines written by hand and small edits of them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/date.hpp"
#include "core/pdf/line.hpp"

namespace vornelok::parsers::test_lines {

using Lines = std::vector<pdf::Line>;

inline pdf::Line at(std::string text, double y, double x, std::size_t page = 0) {
    return pdf::Line{.text = std::move(text), .page = page, .y = y, .x = x};
}

inline const std::string kHuge(40, '9');  // digits beyond any amount

inline Date d(std::string_view dmy) { return *date::parse_dmy(dmy); }

inline pdf::Line& line_of(Lines& lines, std::string_view text) {
    return *std::find_if(lines.begin(), lines.end(), [&](const pdf::Line& l) { return l.text == text; });
}

inline void drop(Lines& lines, std::string_view text) {
    std::erase_if(lines, [&](const pdf::Line& l) { return l.text == text; });
}

}  // namespace vornelok::parsers::test_lines
