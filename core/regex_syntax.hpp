// The one reading of a pattern's syntax by items, for the checks that look at a pattern's text
// rather than run it (the save check's probes, the aliases' required text, the text a category
// rule requires): where an item ends (an escape, a bracket class, a group with all it holds, or one
// character), the quantifier that may follow it, and where an alternative ends. It reads PCRE2's
// syntax without the blanks and comments of the extended form; a pattern that asks for that form
// reads otherwise.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace vornelok::regex_syntax {

class Syntax {
public:
    explicit Syntax(std::string_view pattern) : p_(pattern) {}

    // The byte at `pos`, or '\0' past the end.
    char at(std::size_t pos) const { return pos < p_.size() ? p_[pos] : '\0'; }
    std::size_t size() const { return p_.size(); }
    std::string_view text(std::size_t from, std::size_t to) const { return p_.substr(from, to - from); }

    // Where the item at `pos` ends.
    std::size_t item_end(std::size_t pos) const;
    // Past "*", "+", "?" or a counted brace, with its lazy or possessive mark; `pos` if none.
    std::size_t quantifier_end(std::size_t pos) const;
    // The inside of a counted brace at `pos` ("2,5" of "{2,5}").
    std::optional<std::string_view> counts(std::size_t pos) const;
    // Where the alternative running through `pos` ends: at a "|" or ")" of its own level, or the end.
    std::size_t alternative_end(std::size_t pos) const;
    // Inside a bracket class, where the member at `pos` ends: an escape, a POSIX class "[:…:]", or
    // one character.
    std::size_t member_end(std::size_t pos) const;
    // Where the POSIX class opening at `pos` inside a bracket class ends, or 0 when none opens there.
    std::size_t posix_end(std::size_t pos) const;
    // The character the item from `pos` to `end` stands for when it is a literal one whose case the
    // quick checks fold themselves (`text::simply_folded`): itself, or the sign an escape quotes
    // ("\."); none for an item starting with one of `special`, any other escape or character.
    std::optional<std::string_view> literal(std::size_t pos, std::size_t end, std::string_view special) const;
    // The character an escape from `pos` to `end` gives in numbers: "\x{5A}", "\x5A", "\N{U+005A}",
    // "\o{132}"; none for another escape, or for NUL, a surrogate or a number past Unicode.
    std::optional<char32_t> coded(std::size_t pos, std::size_t end) const;

private:
    std::size_t char_size(std::size_t pos) const;
    std::size_t escape_end(std::size_t pos) const;
    std::size_t bracket_end(std::size_t pos) const;
    std::size_t group_end(std::size_t pos) const;

    std::string_view p_;
};

}  // namespace vornelok::regex_syntax
