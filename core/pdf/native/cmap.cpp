/*
 * Reads the character map of a PDF font and builds a table from character codes to UTF-8 text,
 * along with the code lengths in use. The bytes are first cut into tokens; the parser then walks
 * them with one shared index, and each block keyword hands control to a method that reads up to
 * the matching end word. Malformed entries are skipped instead of failing the whole map, so there
 * is no error result. `code` turns hex digits into a number, `text` into characters.
 */
#include "core/pdf/native/cmap.hpp"

#include <algorithm>

#include "core/pdf/native/unicode.hpp"

namespace vornelok::pdf::native::cmap {
namespace {

bool separator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

bool hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Expects a character that `hex_digit` accepts. Setting bit 0x20 folds upper case into lower, so
// `A` and `a` both give 10.
unsigned hex_value(char c) {
    if (c <= '9') return static_cast<unsigned>(c - '0');
    return static_cast<unsigned>((c | 0x20) - 'a' + 10);
}

// Each turn of the loop consumes at least one character, so it ends on any input. The tokens own
// their text and do not depend on `in` afterwards.
std::vector<Tok> tokens(std::string_view in) {
    std::vector<Tok> out;
    std::size_t i = 0, n = in.size();
    while (i < n) {
        char c = in[i];
        if (separator(c)) {
            ++i;
        } else if (c == '%') {
            while (i < n && in[i] != '\n') ++i;
        } else if (c == '<') {
            std::string digits;
            // Anything but hex digits is dropped, so `<00 41>` and `<0041>` give the same token. A
            // missing `>` ends the token at the end of the input.
            for (++i; i < n && in[i] != '>'; ++i)
                if (hex_digit(in[i])) digits += in[i];
            if (i < n) ++i;
            out.push_back({Tok::Kind::Hex, std::move(digits)});
        } else if (c == '[' || c == ']') {
            out.push_back({c == '[' ? Tok::Kind::Open : Tok::Kind::Close, {}});
            ++i;
        } else {
            std::size_t start = i;
            while (i < n && !separator(in[i]) && in[i] != '<' && in[i] != '[' && in[i] != ']') ++i;
            out.push_back({Tok::Kind::Word, std::string(in.substr(start, i - start))});
        }
    }
    return out;
}

bool is_word(const Tok& t, std::string_view word) { return t.kind == Tok::Kind::Word && t.text == word; }
bool is_hex(const Tok& t) { return t.kind == Tok::Kind::Hex; }

// The text with its last character advanced by `by`, or unchanged when that is no scalar value.
std::string advanced(const std::u32string& chars, std::uint32_t by) {
    std::string out;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        char32_t c = chars[i];
        if (i + 1 == chars.size()) {
            // Added in 64 bits so that a large step cannot wrap round into a valid character.
            auto moved = static_cast<std::uint64_t>(c) + by;
            if (moved <= 0x10FFFF && unicode::is_scalar(static_cast<char32_t>(moved))) c = static_cast<char32_t>(moved);
        }
        unicode::append(out, c);
    }
    return out;
}

std::u32string decode(const std::string& utf8) {
    std::u32string out;
    for (std::size_t pos = 0; pos < utf8.size();) out += unicode::next(utf8, pos);
    return out;
}

class Parser {
public:
    explicit Parser(std::vector<Tok> toks) : t_(std::move(toks)) {}

    CMap run() {
        while (i_ < t_.size()) {
            // The index moves past the keyword before the block method runs, so that method starts
            // at its first entry.
            const Tok& tok = t_[i_++];
            if (is_word(tok, "begincodespacerange")) codespace();
            else if (is_word(tok, "beginbfchar")) bfchar();
            else if (is_word(tok, "beginbfrange")) bfrange();
        }
        // `unique` removes only neighbouring duplicates, so the lengths must be sorted first.
        std::sort(out_.code_lengths.begin(), out_.code_lengths.end());
        out_.code_lengths.erase(std::unique(out_.code_lengths.begin(), out_.code_lengths.end()),
                                out_.code_lengths.end());
        // Moves the result out, so a parser is good for one run.
        return std::move(out_);
    }

private:
    // `i_` never passes the end, which keeps this subtraction from wrapping; the block methods
    // check it before reading ahead.
    std::size_t left() const { return t_.size() - i_; }

    void codespace() {
        while (left() >= 2) {
            if (is_word(t_[i_], "endcodespacerange")) {
                ++i_;
                return;
            }
            // Only the low bound of the pair is measured. Two digits make one byte and an odd
            // digit counts as a whole one: `00` gives 1, `0000` and `000` give 2.
            if (is_hex(t_[i_])) out_.code_lengths.push_back((t_[i_].text.size() + 1) / 2);
            i_ += 2;
        }
    }

    void bfchar() {
        while (left() >= 1) {
            if (is_word(t_[i_], "endbfchar")) {
                ++i_;
                return;
            }
            if (left() < 2) return;
            // A repeated code takes its latest text. A pair with a non-hex member is skipped as a
            // pair, which keeps the following pairs aligned.
            if (is_hex(t_[i_]) && is_hex(t_[i_ + 1])) out_.map[code(t_[i_].text)] = text(t_[i_ + 1].text);
            i_ += 2;
        }
    }

    void bfrange() {
        while (left() >= 3) {
            if (is_word(t_[i_], "endbfrange")) {
                ++i_;
                return;
            }
            // Moves by a single token, not three, to find the next place where two hex tokens
            // stand together.
            if (!is_hex(t_[i_]) || !is_hex(t_[i_ + 1])) {
                ++i_;
                continue;
            }
            std::uint32_t lo = code(t_[i_].text), hi = code(t_[i_ + 1].text);
            const Tok& dest = t_[i_ + 2];
            i_ += 3;
            if (is_hex(dest)) range(lo, hi, dest.text);
            else if (dest.kind == Tok::Kind::Open) listed(lo);
        }
    }

    void range(std::uint32_t lo, std::uint32_t hi, const std::string& dest) {
        // Codes <0010> to <0012> with destination <0041> map to A, B and C: each code advances the
        // last character by its distance from `lo`.
        auto chars = decode(text(dest));
        // 64-bit arithmetic lets `k` step past the largest 32-bit code, so a range ending there
        // still finishes. With `hi` below `lo` nothing is mapped, and the shared count `mapped_`
        // bounds all ranges together.
        auto last = std::min<std::uint64_t>(hi, std::uint64_t{lo} + kMaxRangeCodes - 1);
        for (std::uint64_t k = lo; k <= last && mapped_ < kMaxMappedCodes; ++k, ++mapped_)
            out_.map[static_cast<std::uint32_t>(k)] = advanced(chars, static_cast<std::uint32_t>(k - lo));
    }

    // Entered just after the opening bracket. Each hex token takes the next code from `lo`, so
    // [<0041> <0042>] from 5 maps 5 to A and 6 to B; other tokens use up no code.
    void listed(std::uint32_t lo) {
        std::uint64_t k = lo;
        for (; i_ < t_.size() && t_[i_].kind != Tok::Kind::Close; ++i_) {
            if (!is_hex(t_[i_]) || k > UINT32_MAX) continue;
            out_.map[static_cast<std::uint32_t>(k++)] = text(t_[i_].text);
        }
        if (i_ < t_.size()) ++i_;
    }

    std::vector<Tok> t_;
    std::size_t i_ = 0;
    std::size_t mapped_ = 0;  // codes mapped by ranges so far
    CMap out_;
};

}  // namespace

CMap parse(std::string_view bytes) { return Parser(tokens(bytes)).run(); }

// Gives 0 for empty, non-hex or too large input, so a caller cannot tell these from a real code 0.
// The number of digits is lost too: `41` and `0041` are both 65.
std::uint32_t code(std::string_view hex) {
    std::uint64_t value = 0;
    if (hex.empty()) return 0;
    for (char c : hex) {
        if (!hex_digit(c)) return 0;
        value = value * 16 + hex_value(c);
        // Tested after every digit, so the 64-bit value itself cannot overflow however long the
        // input is.
        if (value > UINT32_MAX) return 0;
    }
    return static_cast<std::uint32_t>(value);
}

std::string text(std::string_view hex) {
    std::vector<char16_t> units;
    // Four digits make one UTF-16 unit. A shorter last group is read as a plain number, so `41`
    // alone is A; a group with a bad digit becomes U+0000.
    for (std::size_t i = 0; i < hex.size(); i += 4) {
        auto group = hex.substr(i, 4);
        unsigned value = 0;
        for (char c : group) {
            if (!hex_digit(c)) {
                value = 0;
                break;
            }
            value = value * 16 + hex_value(c);
        }
        units.push_back(static_cast<char16_t>(value));
    }
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            // A high and a low surrogate form one character: D83D DE00 gives 0x10000 + 0xF400 +
            // 0x200 = 0x1F600. The extra step of `i` then passes over the low half.
            unicode::append(out, 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            // A surrogate without its partner has no character of its own, so the replacement
            // character keeps its place in the text.
            unicode::append(out, unicode::kReplacement);
        } else {
            unicode::append(out, u);
        }
    }
    return out;
}

}  // namespace vornelok::pdf::native::cmap
