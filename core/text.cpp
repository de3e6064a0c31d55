#include "core/text.hpp"

#include <string.h>

#include <fmt/format.h>

namespace vornelok::text {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Characters that an error text must not show raw: controls, invisible spaces and format marks.
bool non_printing(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
    if (c != U' ' && is_space(c)) return true;
    return c == 0xAD || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2060 && c <= 0x2064) || c == 0xFEFF;
}

char32_t lower(char32_t c) {
    if (c >= U'A' && c <= U'Z') return c + 0x20;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
    if (c >= 0x410 && c <= 0x42F) return c + 0x20;
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;
    return c;
}

}  // namespace

CodePoint decode(std::string_view text, std::size_t pos) {
    auto b = static_cast<unsigned char>(text[pos]);
    if (b < 0x80) return {b, 1};
    std::size_t size;
    char32_t value, min;
    if ((b & 0xE0) == 0xC0) {
        size = 2, value = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        size = 3, value = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        size = 4, value = b & 0x07, min = 0x10000;
    } else {
        return {kReplacement, 1};
    }
    if (pos + size > text.size()) return {kReplacement, 1};
    for (std::size_t i = 1; i < size; ++i) {
        auto c = static_cast<unsigned char>(text[pos + i]);
        if (!continuation(c)) return {kReplacement, 1};
        value = (value << 6) | (c & 0x3F);
    }
    if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return {kReplacement, 1};
    return {value, size};
}

void append(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

std::size_t length(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t pos = 0; pos < text.size(); pos += decode(text, pos).size) ++n;
    return n;
}

std::string lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t at = 0; at < bytes.size();) {
        auto cp = decode(bytes, at);
        append(out, cp.value);
        at += cp.size;
    }
    return out;
}

bool is_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

std::string_view trim(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        auto cp = decode(text, begin);
        if (!is_space(cp.value)) break;
        begin += cp.size;
    }
    std::size_t end = begin;
    for (std::size_t pos = begin; pos < text.size();) {
        auto cp = decode(text, pos);
        pos += cp.size;
        if (!is_space(cp.value)) end = pos;
    }
    return text.substr(begin, end - begin);
}

namespace {

// Whether squashing would leave the text as it is: single ASCII spaces between words and no other
// white space. Judged byte by byte, so any lead byte that may begin white space (C2 for U+0085
// and U+00A0, E1, E3, the overlong forms) sends the text to the full pass; of the E2 forms, the
// common signs ("№", "—", "…") pass and only the white space ones do not.
bool already_squashed(std::string_view text) {
    if (text.empty() || text.front() == ' ' || text.back() == ' ') return text.empty();
    for (std::size_t at = 0; at < text.size(); ++at) {
        auto b = static_cast<unsigned char>(text[at]);
        if (b == ' ') {
            if (text[at + 1] == ' ') return false;
        } else if (b >= 0x09 && b <= 0x0D) {
            return false;
        } else if (b == 0xE2) {
            if (at + 2 >= text.size()) continue;
            auto second = static_cast<unsigned char>(text[at + 1]), third = static_cast<unsigned char>(text[at + 2]);
            if (second == 0x80 && (third <= 0x8A || third == 0xA8 || third == 0xA9 || third == 0xAF)) return false;
            if (second == 0x81 && third == 0x9F) return false;
        } else if (b >= 0xC0 && (b < 0xD0 || b > 0xD3)) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string squash(std::string_view text) {
    // Most texts are squashed already: a look at their bytes spares the pass by code points.
    if (already_squashed(text)) return std::string(text);
    std::string out;
    out.reserve(text.size());
    bool gap = false;
    for (std::size_t pos = 0; pos < text.size();) {
        auto cp = decode(text, pos);
        if (is_space(cp.value)) {
            gap = !out.empty();
        } else {
            if (gap) out.push_back(' ');
            gap = false;
            out.append(text.substr(pos, cp.size));
        }
        pos += cp.size;
    }
    return out;
}

bool contains(std::string_view text, std::string_view part) {
    return ::memmem(text.data(), text.size(), part.data(), part.size()) != nullptr;
}

namespace {

// Code points that are no digit and whose letter case, if any, ties them to no ASCII letter and no
// letter of the Cyrillic block: Latin letters beyond ASCII but the dotted and dotless i and the
// long s (whose cases are ASCII letters), Greek, the Cyrillic supplement, signs, punctuation,
// arrows, shapes, CJK and emoji.
struct Range {
    char32_t first, last;
};
constexpr Range kInert[] = {
    {0x00A0, 0x012F}, {0x0132, 0x017E}, {0x0180, 0x024F}, {0x0370, 0x03FF}, {0x0500, 0x052F},
    {0x1E00, 0x1EFF}, {0x2000, 0x206F}, {0x20A0, 0x20CF}, {0x2116, 0x2116}, {0x2190, 0x23FF},
    {0x2500, 0x27BF}, {0x2900, 0x2BFF}, {0x3000, 0x30FF}, {0x4E00, 0x9FFF}, {0xFE00, 0xFE0F},
    {0x1F000, 0x1FAFF},
};

}  // namespace

std::size_t inert(std::string_view rest) {
    if (rest.empty() || static_cast<unsigned char>(rest[0]) < 0x80) return 0;
    CodePoint cp = decode(rest, 0);
    if (cp.value == kReplacement && cp.size == 1) return 0;
    for (const Range& range : kInert)
        if (cp.value >= range.first && cp.value <= range.last) return cp.size;
    return 0;
}

std::string lower(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        auto cp = decode(text, pos);
        if (cp.value == kReplacement && cp.size == 1)
            out.push_back(text[pos]);
        else
            append(out, lower(cp.value));
        pos += cp.size;
    }
    return out;
}

namespace {

// Appends the escaped text to `out`; whether it was cut.
bool escape_to(std::string& out, std::string_view text) {
    std::size_t shown = 0;
    for (std::size_t pos = 0; pos < text.size(); ++shown) {
        if (shown == kShownChars) return true;
        auto cp = decode(text, pos);
        char32_t c = cp.value;
        if (c == U'"' || c == U'\\') {
            out.push_back('\\');
            out.push_back(char(c));
        } else if (c == U'\n') {
            out += "\\n";
        } else if (c == U'\r') {
            out += "\\r";
        } else if (c == U'\t') {
            out += "\\t";
        } else if (c == 0) {
            out += "\\0";
        } else if (cp.size == 1 && c == kReplacement) {
            out += fmt::format("\\x{:02x}", static_cast<unsigned char>(text[pos]));
        } else if (non_printing(c)) {
            out += fmt::format("\\u{{{:x}}}", static_cast<unsigned>(c));
        } else {
            out.append(text.substr(pos, cp.size));
        }
        pos += cp.size;
    }
    return false;
}

}  // namespace

std::string escape(std::string_view text) {
    std::string out;
    if (escape_to(out, text)) out += "…";
    return out;
}

std::string quote(std::string_view text) {
    std::string out = "\"";
    bool cut = escape_to(out, text);
    out.push_back('"');
    if (cut) out += "…";
    return out;
}

}  // namespace vornelok::text
