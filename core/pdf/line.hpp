// One positioned text run of a statement page, as every parser and the format detection read it.
#pragma once

#include <cstddef>
#include <string>

namespace vornelok::pdf {

struct Line {
    std::string text;
    std::size_t page = 0;  // 0-based
    double y = 0;          // top of the run in points, y growing upwards, rounded to 0.1
    double x = 0;          // left edge in points, rounded to 0.1

    bool operator==(const Line&) const = default;
};

// `value` rounded to one decimal place (an exact tie goes to the even digit).
double round1(double value);

}  // namespace vornelok::pdf
