/*
 * Handles UTF-8 text by code points: decode reads one at a byte position, append writes one back,
 * and the trimming, squashing, lower-casing and escaping are loops that advance by the size decode
 * returns. That size is at least 1 even on malformed bytes, so the loops end on any input. A
 * malformed byte comes back as U+FFFD with size 1, while a real U+FFFD has size 3; callers tell
 * them apart by the size. Nothing here keeps state between calls, and results are new strings,
 * except that trim returns a view into its argument.
 */
#include "core/text.hpp"

#include <string.h>

#include <algorithm>

#include <fmt/format.h>

namespace vornelok::text {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Characters that an error text must not show raw: controls, invisible spaces and format marks.
bool non_printing(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
    // The plain space is the one white space shown as it is; a no-break space, for instance, looks
    // the same and so must be escaped.
    if (c != U' ' && is_space(c)) return true;
    // is_space covers none of these: the soft hyphen, zero-width characters, direction marks, the
    // word joiner and its neighbours, and the byte order mark.
    return c == 0xAD || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2060 && c <= 0x2064) || c == 0xFEFF;
}

// Maps ASCII, Latin-1 and the Cyrillic capitals U+0400 to U+042F, one character to one; any other
// character, such as U+0462, is returned unchanged.
char32_t lower(char32_t c) {
    if (c >= U'A' && c <= U'Z') return c + 0x20;
    // U+00D7 is the multiplication sign, sitting in the middle of the capital letters.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
    if (c >= 0x410 && c <= 0x42F) return c + 0x20;
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;
    return c;
}

}  // namespace

// `pos` must be below text.size(), as the first byte is read unchecked. For D0 96 the lead byte
// gives 0x10, and (0x10 << 6) | 0x16 = 0x416, "Ж", with size 2.
CodePoint decode(std::string_view text, std::size_t pos) {
    auto b = static_cast<unsigned char>(text[pos]);
    if (b < 0x80) return {b, 1};
    std::size_t size;
    // `min` is the smallest value that needs this many bytes; the check at the end uses it to
    // reject overlong forms, such as C0 80 for zero.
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
    // A sequence cut off by the end of the text fails as one byte, not as the whole rest, so the
    // bytes after it are decoded afresh on the next step.
    if (pos + size > text.size()) return {kReplacement, 1};
    for (std::size_t i = 1; i < size; ++i) {
        auto c = static_cast<unsigned char>(text[pos + i]);
        if (!continuation(c)) return {kReplacement, 1};
        value = (value << 6) | (c & 0x3F);
    }
    if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return {kReplacement, 1};
    return {value, size};
}

// The inverse of decode for valid code points. The value is not checked, so surrogates and values
// above U+10FFFF must be kept out by the caller.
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

// Counts code points, not bytes or visible characters: a letter followed by a combining accent
// counts as two, and each malformed byte as one.
std::size_t length(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t pos = 0; pos < text.size(); pos += decode(text, pos).size) ++n;
    return n;
}

std::string lossy(std::string_view bytes) {
    std::string out;
    // Only a first guess: a malformed byte grows to the three bytes of U+FFFD, so the result can
    // be longer than the input.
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
    // UTF-8 is decoded forwards, so the end is found by moving `end` past each character that is
    // not white space; what follows the last one is dropped. For a text of white space alone,
    // `begin` is already at its end and the view is empty.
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
    // Returns true for an empty text and false for a space at either end.
    if (text.empty() || text.front() == ' ' || text.back() == ' ') return text.empty();
    for (std::size_t at = 0; at < text.size(); ++at) {
        auto b = static_cast<unsigned char>(text[at]);
        if (b == ' ') {
            // The last byte is known not to be a space, so at + 1 is within the text.
            if (text[at + 1] == ' ') return false;
        } else if (b >= 0x09 && b <= 0x0D) {
            return false;
        } else if (b == 0xE2) {
            if (at + 2 >= text.size()) continue;
            auto second = static_cast<unsigned char>(text[at + 1]), third = static_cast<unsigned char>(text[at + 2]);
            // E2 80 80 to E2 80 8A are U+2000 to U+200A; the other three are U+2028, U+2029 and
            // U+202F. The next line catches U+205F.
            if (second == 0x80 && (third <= 0x8A || third == 0xA8 || third == 0xA9 || third == 0xAF)) return false;
            if (second == 0x81 && third == 0x9F) return false;
        } else if (b >= 0xC0 && (b < 0xD0 || b > 0xD3)) {
            // D0 to D3 lead U+0400 to U+04FF, which hold no white space. A needless false costs
            // only the full pass, whereas a wrong true would leave white space in place.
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
            // The gap is only remembered here and written before the next visible character, so
            // white space at the start and end leaves nothing: " a  b " becomes "a b".
            gap = !out.empty();
        } else {
            if (gap) out.push_back(' ');
            gap = false;
            // The original bytes are copied, not the decoded value, so malformed bytes survive
            // just as they do on the short path above.
            out.append(text.substr(pos, cp.size));
        }
        pos += cp.size;
    }
    return out;
}

bool contains(std::string_view text, std::string_view part) {
    // Compares bytes exactly, case included. Without decoding, a well-formed `part` still matches
    // only at character boundaries, since lead and continuation bytes never coincide.
    return ::memmem(text.data(), text.size(), part.data(), part.size()) != nullptr;
}

namespace {

// The decimal digits (\d of the pattern engine) outside ASCII, in every script through Unicode 15.
struct Range {
    char32_t first, last;
};
// Ranges must stay ascending and apart, both ends included, because digit searches them by halves.
constexpr Range kDigits[] = {
    {0x660, 0x669},     {0x6F0, 0x6F9},     {0x7C0, 0x7C9},     {0x966, 0x96F},     {0x9E6, 0x9EF},
    {0xA66, 0xA6F},     {0xAE6, 0xAEF},     {0xB66, 0xB6F},     {0xBE6, 0xBEF},     {0xC66, 0xC6F},
    {0xCE6, 0xCEF},     {0xD66, 0xD6F},     {0xDE6, 0xDEF},     {0xE50, 0xE59},     {0xED0, 0xED9},
    {0xF20, 0xF29},     {0x1040, 0x1049},   {0x1090, 0x1099},   {0x17E0, 0x17E9},   {0x1810, 0x1819},
    {0x1946, 0x194F},   {0x19D0, 0x19D9},   {0x1A80, 0x1A89},   {0x1A90, 0x1A99},   {0x1B50, 0x1B59},
    {0x1BB0, 0x1BB9},   {0x1C40, 0x1C49},   {0x1C50, 0x1C59},   {0xA620, 0xA629},   {0xA8D0, 0xA8D9},
    {0xA900, 0xA909},   {0xA9D0, 0xA9D9},   {0xA9F0, 0xA9F9},   {0xAA50, 0xAA59},   {0xABF0, 0xABF9},
    {0xFF10, 0xFF19},   {0x104A0, 0x104A9}, {0x10D30, 0x10D39}, {0x11066, 0x1106F}, {0x110F0, 0x110F9},
    {0x11136, 0x1113F}, {0x111D0, 0x111D9}, {0x112F0, 0x112F9}, {0x11450, 0x11459}, {0x114D0, 0x114D9},
    {0x11650, 0x11659}, {0x116C0, 0x116C9}, {0x11730, 0x11739}, {0x118E0, 0x118E9}, {0x11950, 0x11959},
    {0x11C50, 0x11C59}, {0x11D50, 0x11D59}, {0x11DA0, 0x11DA9}, {0x11F50, 0x11F59}, {0x16A60, 0x16A69},
    {0x16AC0, 0x16AC9}, {0x16B50, 0x16B59}, {0x1D7CE, 0x1D7FF}, {0x1E140, 0x1E149}, {0x1E2F0, 0x1E2F9},
    {0x1E4F0, 0x1E4F9}, {0x1E950, 0x1E959}, {0x1FBF0, 0x1FBF9},
};

// The ranges are in order: a search, since every sign and punctuation mark of a text is asked.
bool digit(char32_t c) {
    // Finds the first range ending at or after `c`. U+0665 lands in 660 to 669 and passes; U+066A
    // lands in 6F0 to 6F9 and fails on its first value. Past the last range there is nothing to
    // read, so the end is tested first.
    const Range* r = std::ranges::lower_bound(kDigits, c, {}, &Range::last);
    return r != std::end(kDigits) && c >= r->first;
}

}  // namespace

// "А" to "я" is one unbroken run, U+0410 to U+044F; "Ё" (U+0401) and "ё" (U+0451) lie outside it
// and need naming.
bool simply_folded(char32_t c) { return c < 0x80 || (c >= U'А' && c <= U'я') || c == U'Ё' || c == U'ё'; }

bool uncased(char32_t c) {
    // Blocks that hold a cased character (letterlike symbols, Roman numerals, super- and subscript
    // letters, circled and squared Latin letters) are left out whole.
    static constexpr std::pair<char32_t, char32_t> kBlocks[] = {
        {0x0590, 0x06FF},   {0x0900, 0x0E7F},   {0x2000, 0x206F},   {0x20A0, 0x20FF},
        {0x2190, 0x245F},   {0x2500, 0x2BFF},   {0x2E00, 0x9FFF},   {0xAC00, 0xD7A3},
        {0xF900, 0xFAFF},   {0x1F1E6, 0x1F1FF}, {0x1F200, 0x1FAFF}, {0x20000, 0x3FFFF},
    };
    // False means only that no listed block holds `c`, not that it has case: "№" (U+2116) has
    // none, yet its block is left out.
    return std::ranges::any_of(kBlocks, [c](auto block) { return c >= block.first && c <= block.second; });
}

// Goes one way, from a rare variant to the ordinary small letter it folds to; the ordinary letter
// itself gives 0, the answer for no kin. lower leaves these variants unchanged.
char32_t kin(char32_t c) {
    switch (c) {
        case 0x017F: return U's';
        case 0x212A: return U'k';
        case 0x1C80: return U'в';
        case 0x1C81: return U'д';
        case 0x1C82: return U'о';
        case 0x1C83: return U'с';
        case 0x1C84: case 0x1C85: return U'т';
        case 0x1C86: return U'ъ';
        case 0x1C87: return U'ѣ';
        default: return 0;
    }
}

// Judges the first character alone and returns its size in bytes, or 0 when it is not inert: "№ 5"
// gives 3, while "Ж", any ASCII character and an empty text give 0.
std::size_t inert(std::string_view rest) {
    if (rest.empty() || static_cast<unsigned char>(rest[0]) < 0x80) return 0;
    CodePoint cp = decode(rest, 0);
    if (cp.value == kReplacement && cp.size == 1) return 0;
    if ((cp.value >= 0x400 && cp.value <= 0x4FF) || digit(cp.value) || kin(cp.value) != 0) return 0;
    return cp.size;
}

std::string lower(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        auto cp = decode(text, pos);
        // A malformed byte is kept raw. As the mapped letters also keep their encoded size, the
        // result has the same byte length as the input, and offsets in one hold in the other.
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
        // Counts characters of the source, so an escape of several signs counts once. Testing
        // before decoding means a text of exactly kShownChars characters is not reported as cut.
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
            // The size separates a malformed byte, shown as \xff for FF, from a real U+FFFD, which
            // is copied through. The short escapes above must precede non_printing, which would
            // also accept those controls.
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
    // The closing quote goes before the ellipsis, so the mark of a cut stands outside the quoted
    // text.
    out.push_back('"');
    if (cut) out += "…";
    return out;
}

}  // namespace vornelok::text
