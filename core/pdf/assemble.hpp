// Glyph assembly: joins the positioned glyphs of one page into cells (runs of characters on
// one baseline close enough to form a word group) and puts the cells into reading order.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/pdf/line.hpp"

namespace vornelok::pdf::assemble {

// One shown character code with its box in page space (points, y growing upwards).
struct Glyph {
    std::string text;  // never empty, never only white space
    double x0 = 0, x1 = 0;
    double y0 = 0, y1 = 0;
};

// The glyphs of a page in content order; an absent entry marks the end of a word or cell.
using Glyphs = std::vector<std::optional<Glyph>>;

// A horizontal band: a glyph belongs to it when lo <= its centre <= hi.
struct Band {
    double lo = 0, hi = 0;
};

// A finished cell: left edge, top and its words joined by single spaces.
struct Cell {
    double x = 0, y = 0;
    std::string text;
};

// The cells of one page's glyphs, in the order they were started.
std::vector<Cell> cells(const Glyphs& glyphs, std::optional<Band> band);

// The cells in reading order as lines of page `page`, coordinates rounded to 0.1.
std::vector<Line> lines(std::vector<Cell> cells, std::size_t page);

}  // namespace vornelok::pdf::assemble
