#include "core/pdf/line.hpp"

#include <cstdlib>
#include <string>

#include <fmt/format.h>

namespace vornelok::pdf {

double round1(double value) {
    // The nearest one-decimal text of the exact binary value, read back: 0.35 is stored just
    // below 0.35 and so gives 0.3.
    auto text = fmt::format("{:.1f}", value);
    char* end = nullptr;
    double back = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() ? back : value;
}

}  // namespace vornelok::pdf
