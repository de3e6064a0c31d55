/*
 * Converts between UTF-8 bytes and code points and tests for white space. Decoding is strict, and
 * a failed sequence costs one byte, so a scan over damaged text keeps moving.
 */
#include "core/pdf/native/unicode.hpp"

namespace vornelok::pdf::native::unicode {

void append(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

char32_t next(std::string_view text, std::size_t& pos) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    // Refuses a stray continuation byte (length 0), a lead above F4 and a sequence cut off by the
    // end of the text; the caller must keep pos below text.size().
    if (length == 0 || lead > 0xF4 || pos + length > text.size()) {
        ++pos;
        return kReplacement;
    }
    // The mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4.
    char32_t c = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80) {
            ++pos;
            return kReplacement;
        }
        c = (c << 6) | (byte(pos + i) & 0x3F);
    }
    constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    // Overlong forms fail here, as do surrogates: C0 80 decodes to 0, below the 0x80 a two-byte
    // form must reach.
    if (c < kShortest[length] || !is_scalar(c)) {
        ++pos;
        return kReplacement;
    }
    pos += length;
    return c;
}

bool is_scalar(char32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

bool is_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

bool blank(std::string_view text) {
    // An invalid byte decodes to U+FFFD, which is not a space, so text holding one is not blank.
    for (std::size_t pos = 0; pos < text.size();)
        if (!is_space(next(text, pos))) return false;
    return true;
}

}  // namespace vornelok::pdf::native::unicode
