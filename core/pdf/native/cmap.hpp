// Character maps: the ToUnicode streams that tell which text a font's codes stand for. Parsing
// never fails; what it does not understand it skips, and unrecognised input gives an empty map.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vornelok::pdf::native::cmap {

// A token of the character-map tokenizer.
struct Tok {
    enum class Kind { Hex, Word, Open, Close };
    Kind kind;
    std::string text;  // the hexadecimal digits of a Hex token, the bytes of a Word
};

struct CMap {
    std::vector<std::size_t> code_lengths;  // byte counts of the codespace ranges, ascending, distinct
    std::unordered_map<std::uint32_t, std::string> map;
};

// A single bfrange maps at most this many codes, and one map at most kMaxMappedCodes in all,
// so that malformed ranges cannot exhaust memory.
inline constexpr std::uint32_t kMaxRangeCodes = 65536;
inline constexpr std::size_t kMaxMappedCodes = 1u << 20;

CMap parse(std::string_view bytes);

// Hexadecimal digits as one unsigned number; 0 when there are none or the value needs more
// than 32 bits.
std::uint32_t code(std::string_view hex);

// Hexadecimal digits as UTF-16 big-endian units (groups of four from the left), in UTF-8;
// an unpaired surrogate becomes U+FFFD.
std::string text(std::string_view hex);

}  // namespace vornelok::pdf::native::cmap
