// Fonts: turn the bytes of a shown string into character codes, Unicode text and widths.
// A font dictionary is loaded once into a `Font` (simple fonts and composite Type0 fonts);
// nothing here fails: what cannot be read is left at its default.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/pdf/native/doc.hpp"

namespace vornelok::pdf::native {

// Glyph widths by code. Single codes are kept one by one; a range of codes (a Type0 W entry
// may span 2^32 codes) is kept as one interval, and a later assignment wins over an earlier.
class Widths {
public:
    void set(std::uint32_t code, double width);
    void set_range(std::uint32_t first, std::uint32_t last, double width);
    std::optional<double> find(std::uint32_t code) const;

private:
    struct Range {
        std::uint32_t first, last;
        double width;
    };
    std::map<std::uint32_t, double> single_;
    std::vector<Range> ranges_;  // newest last
};

struct Font {
    std::vector<std::size_t> code_lengths{1};
    Widths widths;
    std::unordered_map<std::uint32_t, std::string> to_unicode;
    double default_width = 0;
    double ascent = 800;
    double descent = -200;

    // One shown code: its text, the bytes it took, its width in thousandths of text space.
    struct Item {
        std::string text;
        std::size_t bytes = 1;
        double width = 0;
        std::uint32_t code = 0;
    };

    static Font load(const Doc& doc, const Object& dict);
    std::vector<Item> decode(std::string_view bytes) const;
};

namespace font {

// The object a reference points to; anything else unchanged.
Object deref(const Doc& doc, const Object& object);
// The value under `key`, dereferenced, when it is a dictionary or a stream.
std::optional<Object> dict(const Doc& doc, const Object& dictionary, std::string_view key);
// An integer or real widened to double.
std::optional<double> num(const Object& object);
// `num` of the dereferenced value under `key`.
std::optional<double> number(const Doc& doc, const Object& dictionary, std::string_view key);

// The text a glyph name of an encoding's Differences stands for, if any.
std::optional<std::string> glyph_text(std::string_view name);

}  // namespace font
}  // namespace vornelok::pdf::native
