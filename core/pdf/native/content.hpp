// The content-stream interpreter: turns the content of one page into positioned glyphs and
// break markers. It handles exactly the operators that move text or change the text and
// graphics state, draws nothing and reports nothing: what it cannot understand it skips.
#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "core/pdf/assemble.hpp"
#include "core/pdf/native/doc.hpp"
#include "core/pdf/native/font.hpp"

namespace vornelok::pdf::native::content {

// An affine matrix [a b c d e f]: (x, y) maps to (a·x + c·y + e, b·x + d·y + f).
struct M {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

    // Exactly six numbers among `objects` give the matrix; any other count the identity.
    static M of(const std::vector<Object>& objects);
    // The product p × q.
    static M mul(const M& p, const M& q);
    bool operator==(const M&) const = default;
};

// The state that q and Q save and restore.
struct State {
    M ctm;
    std::shared_ptr<const Font> font;
    double size = 0;
    double char_spacing = 0;
    double word_spacing = 0;
    double scale = 1;
    double leading = 0;
    double rise = 0;
};

// Work past these limits on one page is skipped, so that hostile content (forms drawing
// themselves many times per level, endless strings) cannot hang a reading: the page keeps
// what it produced until then.
inline constexpr std::size_t kMaxPageOperations = 1'000'000;
inline constexpr std::size_t kMaxPageGlyphs = 300'000;
inline constexpr std::size_t kMaxPageForms = 4096;  // form runs per page
inline constexpr unsigned kMaxFormDepth = 7;  // a Do runs only at depths up to this

class Page {
public:
    explicit Page(const Doc& doc) : doc_(doc) {}

    // Interprets one content stream, appending to `glyphs`.
    void run(std::string_view content, const std::optional<Object>& resources, const M& ctm, unsigned depth);
    // Shows one string through the current font and advances the text matrix.
    void show(const State& state, M& tm, std::string_view bytes);
    // Draws the form XObject named `name` (the operator Do).
    void form(const Object& name, const std::optional<Object>& resources, const M& ctm, unsigned depth);

    assemble::Glyphs glyphs;

private:
    struct Run;
    std::shared_ptr<const Font> select(const Object& name, const std::optional<Object>& resources);
    void execute(const std::vector<Operation>& ops, const std::optional<Object>& resources, const M& ctm,
                 unsigned depth);
    void mark();
    bool exhausted() const { return operations_ > kMaxPageOperations || glyphs.size() >= kMaxPageGlyphs; }

    const Doc& doc_;
    std::map<Ref, std::shared_ptr<const Font>> fonts_;
    std::map<Ref, std::shared_ptr<const std::vector<Operation>>> forms_;  // parsed once per page
    std::size_t operations_ = 0;
    std::size_t form_runs_ = 0;
};

}  // namespace vornelok::pdf::native::content
