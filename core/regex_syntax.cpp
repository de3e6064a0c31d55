/*
 * Splits a regular expression's text into pieces by reading it, without running it. `item_end`
 * looks at the first byte and hands over to the escape, bracket or group reader, and `group_end`
 * and `alternative_end` call it again for what they hold, so nested constructs are passed over
 * whole. Positions are byte offsets into the viewed pattern, the only state, and a read past its
 * end gives NUL. `literal` and `coded` then work on an item whose start and end the caller has
 * already found.
 */
#include "core/regex_syntax.hpp"

#include <algorithm>
#include <cctype>

#include "core/text.hpp"

namespace vornelok::regex_syntax {

std::size_t Syntax::item_end(std::size_t pos) const {
    char c = at(pos);
    if (c == '\\') return escape_end(pos);
    if (c == '[') return bracket_end(pos);
    if (c == '(') return group_end(pos);
    return pos + char_size(pos);
}

std::size_t Syntax::quantifier_end(std::size_t pos) const {
    std::size_t end = pos;
    if (std::string_view("*+?").find(at(pos)) != std::string_view::npos) {
        end = pos + 1;
    } else if (auto inside = counts(pos)) {
        // The two added bytes are the braces: for "a{2,5}?" at 1 the inside has 3 bytes, so `end`
        // is 6, and the lazy mark below makes it 7.
        end = pos + inside->size() + 2;
    }
    if (end > pos && (at(end) == '?' || at(end) == '+')) ++end;
    return end;
}

std::optional<std::string_view> Syntax::counts(std::size_t pos) const {
    if (at(pos) != '{') return std::nullopt;
    std::size_t close = p_.find('}', pos);
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view inside = text(pos + 1, close);
    auto counting = [](char c) { return (c >= '0' && c <= '9') || c == ','; };
    // Braces holding anything else, or nothing, are no quantifier, so the "{" is then read as an
    // ordinary character.
    if (inside.empty() || !std::ranges::all_of(inside, counting)) return std::nullopt;
    return inside;
}

std::size_t Syntax::alternative_end(std::size_t pos) const {
    while (pos < p_.size() && at(pos) != '|' && at(pos) != ')') pos = item_end(pos);
    // An escape cut off by the pattern's end, such as a lone final backslash, reports an end past
    // the text, hence the clamp.
    return std::min(pos, p_.size());
}

// Past the end it still gives 1, so a loop stepping by it moves on.
std::size_t Syntax::char_size(std::size_t pos) const { return pos < p_.size() ? text::decode(p_, pos).size : 1; }

std::size_t Syntax::escape_end(std::size_t pos) const {
    char letter = at(pos + 1);
    if (letter == 'Q') {
        std::size_t close = p_.find("\\E", pos + 2);
        return close == std::string_view::npos ? p_.size() : close + 2;
    }
    // The character after "\c" belongs to the escape whatever it is, so a "[" or ")" there opens
    // or closes nothing.
    if (letter == 'c') return pos + 3;
    std::size_t end = pos + 2;
    // "\x{…}", "\o{…}", "\p{…}", "\N{U+…}" ("\N{2}" is "\N" twice); a name or number of "\g" and
    // "\k" in braces, "<…>" or "'…'".
    if (std::string_view("xopPgkN").find(letter) != std::string_view::npos) {
        char open = at(end);
        bool named = letter == 'g' || letter == 'k';
        bool coded = letter != 'N' || (at(end + 1) == 'U' && at(end + 2) == '+');
        if ((open == '{' && coded) || (named && (open == '<' || open == '\''))) {
            std::size_t close = p_.find(open == '{' ? '}' : open == '<' ? '>' : '\'', end + 1);
            return close == std::string_view::npos ? p_.size() : close + 1;
        }
        if (letter == 'p' || letter == 'P') return end + char_size(end);
    }
    // A back reference by number: "\12", "\g2", "\g-1".
    if (letter == 'g' && (at(end) == '-' || at(end) == '+')) ++end;
    // `end` already stands past the first digit of "\12", but for "\g2" only past the letter; the
    // loop takes the rest of either.
    if ((letter >= '0' && letter <= '9') || letter == 'g') {
        while (at(end) >= '0' && at(end) <= '9') ++end;
        return end;
    }
    if (letter == 'x') {
        // At most two digits belong to an unbraced "\x": "\x414" ends before the last "4", and
        // "\x<" right after the "x".
        for (int digit = 0; digit < 2 && std::isxdigit(static_cast<unsigned char>(at(end))); ++digit) ++end;
        return end;
    }
    return pos + 1 + char_size(pos + 1);
}

std::size_t Syntax::bracket_end(std::size_t pos) const {
    ++pos;
    if (at(pos) == '^') ++pos;
    // A "]" standing first, or right after "^", is a member; without this step "[]x]" would end at
    // its second byte.
    if (at(pos) == ']') ++pos;
    while (pos < p_.size() && at(pos) != ']') pos = member_end(pos);
    return std::min(pos + 1, p_.size());
}

std::size_t Syntax::member_end(std::size_t pos) const {
    if (at(pos) == '\\') {
        // A class refers to no group: PCRE2 reads "\g" there as the letter and refuses "\k", so
        // neither takes a name or a number, and a "]" after "\g<" still ends the class.
        if (at(pos + 1) == 'g' || at(pos + 1) == 'k') return pos + 2;
        return escape_end(pos);
    }
    if (at(pos) == '[') {
        // A real end lies beyond `pos`, so 0 can stand for "none" and the "[" falls through to a
        // single character.
        if (std::size_t end = posix_end(pos)) return end;
    }
    return pos + char_size(pos);
}

// PCRE2's rule: "[:" (or "[." or "[=") opens a POSIX class only when its own ":]" comes before any
// "]" or another such opening, "\]" and "\\" passed over; otherwise "[" is a member like any other.
std::size_t Syntax::posix_end(std::size_t pos) const {
    char mark = at(pos + 1);
    if (mark != ':' && mark != '.' && mark != '=') return 0;
    for (std::size_t p = pos + 2; p < p_.size(); ++p) {
        char c = at(p);
        if (c == '\\' && (at(p + 1) == ']' || at(p + 1) == '\\')) {
            // Together with the loop's own step this passes both bytes, so the "]" of "\]" is not
            // taken for the end of the class.
            ++p;
        } else if ((c == '[' && at(p + 1) == mark) || c == ']') {
            return 0;
        } else if (c == mark && at(p + 1) == ']') {
            return p + 2;
        }
    }
    return 0;
}

std::optional<std::string_view> Syntax::literal(std::size_t pos, std::size_t end, std::string_view special) const {
    char c = at(pos);
    if (c == '\\') {
        auto sign = static_cast<unsigned char>(at(pos + 1));
        // Only a two-byte escape of an ASCII punctuation sign quotes itself; "\d" or "\1" means
        // something else and gives none.
        if (end == pos + 2 && sign < 0x80 && std::ispunct(sign)) return text(pos + 1, end);
        return std::nullopt;
    }
    if (special.find(c) != std::string_view::npos || !text::simply_folded(text::decode(p_, pos).value))
        return std::nullopt;
    return text(pos, end);
}

std::optional<char32_t> Syntax::coded(std::size_t pos, std::size_t end) const {
    if (at(pos) != '\\') return std::nullopt;
    char letter = at(pos + 1);
    std::string_view digits = text(pos + 2, end);
    int base = 16;
    if (letter == 'N' && digits.starts_with("{U+")) {
        digits = digits.substr(3);
    } else if ((letter == 'x' || letter == 'o') && digits.starts_with('{')) {
        digits = digits.substr(1);
        base = letter == 'o' ? 8 : 16;
    } else if (letter != 'x') {
        return std::nullopt;
    }
    // "\N{U+005A}" has been cut to "005A}" by now, and an unbraced "\x5A" has no brace to lose.
    if (digits.ends_with('}')) digits.remove_suffix(1);
    // Six digits are enough for 10FFFF and keep `code` from overflowing; leading zeros count
    // toward the six.
    if (digits.empty() || digits.size() > 6) return std::nullopt;
    char32_t code = 0;
    for (char d : digits) {
        auto u = static_cast<unsigned char>(d);
        // A character that is no hex digit gets the value `base`, so the next test refuses it just
        // as it refuses an 8 in octal.
        int value = std::isdigit(u) ? d - '0' : std::isxdigit(u) ? std::tolower(u) - 'a' + 10 : base;
        if (value >= base) return std::nullopt;
        code = code * static_cast<char32_t>(base) + static_cast<char32_t>(value);
    }
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
    return code;
}

std::size_t Syntax::group_end(std::size_t pos) const {
    // A comment or a verb ends at its first ")", whatever it holds; a call out's text, which may
    // hold anything, at its closing delimiter (doubled, it stands for itself).
    std::size_t from = pos;
    if (at(pos + 1) == '?' && at(pos + 2) == 'C' && at(pos + 3) != '\0' &&
        std::string_view("`'\"^%#${").find(at(pos + 3)) != std::string_view::npos) {
        char close = at(pos + 3) == '{' ? '}' : at(pos + 3);
        for (from = pos + 4; from < p_.size(); ++from) {
            if (at(from) != close) continue;
            // In "(?C{a}}b})" the first "}" is followed by another, so both are skipped; the one
            // after "b" stands alone and ends the text.
            if (at(from + 1) != close) break;
            ++from;
        }
    }
    if (from > pos || at(pos + 1) == '*' || (at(pos + 1) == '?' && at(pos + 2) == '#')) {
        // After a call out's text the search starts at its closing delimiter, so a ")" inside the
        // text is not found; a comment or verb searches from its opening.
        std::size_t close = p_.find(')', from);
        return close == std::string_view::npos ? p_.size() : close + 1;
    }
    ++pos;
    while (pos < p_.size() && at(pos) != ')') pos = item_end(pos);
    // The added byte is the closing ")"; a group left open ends with the pattern instead.
    return std::min(pos + 1, p_.size());
}

}  // namespace vornelok::regex_syntax
