// pdf_lines FILE [LO HI]: prints the text lines of a statement PDF as the parsers see them,
// one per line as page<TAB>y<TAB>x<TAB>text; with LO and HI only the glyphs centred in that
// horizontal band. On failure prints the error text and exits with 1.
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "core/pdf/native/read_band.hpp"

namespace {

std::optional<double> number(const char* text) {
    char* end = nullptr;
    double value = std::strtod(text, &end);
    if (end == text || *end != '\0') return std::nullopt;
    return value;
}

}  // namespace

int main(int argc, char** argv) {
    using vornelok::pdf::assemble::Band;
    if (argc != 2 && argc != 4) {
        std::cerr << "использование: pdf_lines ФАЙЛ [ОТ ДО]\n";
        return 2;
    }
    std::optional<Band> band;
    if (argc == 4) {
        auto lo = number(argv[2]), hi = number(argv[3]);
        if (!lo || !hi) {
            std::cerr << "не число: " << (lo ? argv[3] : argv[2]) << "\n";
            return 2;
        }
        band = Band{*lo, *hi};
    }
    auto lines = vornelok::pdf::native::read_band(argv[1], band);
    if (!lines) {
        std::cout << lines.error() << "\n";
        return 1;
    }
    for (const auto& line : *lines) fmt::print("{}\t{:.1f}\t{:.1f}\t{}\n", line.page, line.y, line.x, line.text);
    return 0;
}
