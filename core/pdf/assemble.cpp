#include "core/pdf/assemble.hpp"

#include <algorithm>
#include <cmath>

#include "core/pdf/native/unicode.hpp"

namespace vornelok::pdf::assemble {
namespace {

constexpr double kMaxAdvanceInHeights = 1.2;  // a glyph counts at most this many heights wide
constexpr double kMinOverlapShare = 0.5;       // of the smaller height, to share a baseline
constexpr double kMinHeight = 0.1;
constexpr double kBacktrackShare = 0.5;        // of the cell height a glyph may start left of its predecessor
constexpr double kSpaceGapShare = 0.15;        // of the glyph height: a wider gap is a space
constexpr double kRowTolerance = 3.0;          // cells closer than this in y share a row

struct Open {
    Glyph last;
    double height = 0;  // the largest glyph height so far
    double x = 0, y = 0;
    std::string text;
};

bool joins(const Open& cell, const Glyph& n, double& gap) {
    const Glyph& l = cell.last;
    double hn = n.y1 - n.y0, hl = l.y1 - l.y0;
    double h = std::max(cell.height, hn);
    double overlap = std::min(l.y1, n.y1) - std::max(l.y0, n.y0);
    double end = l.x0 + std::min(l.x1 - l.x0, kMaxAdvanceInHeights * hl);
    gap = n.x0 - end;
    return overlap > kMinOverlapShare * std::max(std::min(hl, hn), kMinHeight) && gap <= h &&
           n.x0 >= l.x0 - kBacktrackShare * h;
}

// The words of `text` joined by single spaces.
std::string normalised(const std::string& text) {
    std::string out, word;
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t start = pos;
        char32_t c = native::unicode::next(text, pos);
        if (native::unicode::is_space(c)) {
            if (!word.empty()) {
                if (!out.empty()) out += ' ';
                out += word;
                word.clear();
            }
        } else {
            word.append(text, start, pos - start);
        }
    }
    if (!word.empty()) {
        if (!out.empty()) out += ' ';
        out += word;
    }
    return out;
}

bool before(const Cell& a, const Cell& b) {
    double dy = std::abs(a.y - b.y);
    return (dy <= kRowTolerance && a.x < b.x) || (dy > kRowTolerance && a.y > b.y);
}

}  // namespace

std::vector<Cell> cells(const Glyphs& glyphs, std::optional<Band> band) {
    std::vector<Open> open;
    bool brk = false;
    for (const auto& entry : glyphs) {
        if (!entry) {
            brk = true;
            continue;
        }
        const Glyph& n = *entry;
        if (!(n.y1 > n.y0) || n.x1 < n.x0) continue;
        if (band) {
            double centre = (n.x0 + n.x1) / 2;
            if (!(centre >= band->lo && centre <= band->hi)) {
                brk = true;
                continue;
            }
        }
        double hn = n.y1 - n.y0, gap = 0;
        if (!open.empty() && joins(open.back(), n, gap)) {
            Open& cell = open.back();
            if (brk || gap > kSpaceGapShare * hn) cell.text += ' ';
            cell.text += n.text;
            cell.height = std::max(cell.height, hn);
            cell.x = std::min(cell.x, n.x0);
            cell.y = std::max(cell.y, n.y1);
            cell.last = n;
        } else {
            open.push_back(Open{n, hn, n.x0, n.y1, n.text});
        }
        brk = false;
    }
    std::vector<Cell> out;
    for (auto& cell : open) {
        auto text = normalised(cell.text);
        if (!text.empty()) out.push_back(Cell{cell.x, cell.y, std::move(text)});
    }
    return out;
}

std::vector<Line> lines(std::vector<Cell> cells, std::size_t page) {
    // Insertion sort on purpose: the row tolerance makes `before` non-transitive, and this
    // exact procedure defines the order.
    for (std::size_t k = 1; k < cells.size(); ++k)
        for (std::size_t j = k; j > 0 && before(cells[j], cells[j - 1]); --j) std::swap(cells[j], cells[j - 1]);
    std::vector<Line> out;
    out.reserve(cells.size());
    for (auto& cell : cells) out.push_back(Line{std::move(cell.text), page, round1(cell.y), round1(cell.x)});
    return out;
}

}  // namespace vornelok::pdf::assemble
