// The few Unicode operations the text layer needs on UTF-8 text: decoding with replacement of
// invalid sequences, encoding, and the White_Space property.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vornelok::pdf::native::unicode {

inline constexpr char32_t kReplacement = 0xFFFD;

// Appends the UTF-8 form of `c` (a Unicode scalar value) to `out`.
void append(std::string& out, char32_t c);

// Decodes the code point at `pos` and moves `pos` past it; an invalid sequence gives
// U+FFFD and advances by one byte.
char32_t next(std::string_view text, std::size_t& pos);

bool is_scalar(char32_t c);
bool is_space(char32_t c);

// True when `text` is empty or holds only white space.
bool blank(std::string_view text);

}  // namespace vornelok::pdf::native::unicode
