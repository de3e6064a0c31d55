// UTF-8 text helpers. Bank PDFs are full of U+00A0 and U+202F, so "white space" here is every
// Unicode White_Space character, never just ASCII. Invalid UTF-8 bytes decode one at a time as
// U+FFFD so that no input can stall an iteration.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vornelok::text {

struct CodePoint {
    char32_t value;
    std::size_t size;  // bytes taken in the text, 1..4
};

// The code point that starts at byte `pos` (pos < text.size()).
CodePoint decode(std::string_view text, std::size_t pos);
void append(std::string& out, char32_t value);
// Number of code points.
std::size_t length(std::string_view text);

// The bytes as UTF-8, each invalid byte replaced by U+FFFD (outputs of child programs).
std::string lossy(std::string_view bytes);

bool is_space(char32_t c);
std::string_view trim(std::string_view text);
// Runs of white space become one space; leading and trailing white space is dropped.
std::string squash(std::string_view text);

// Whether `part` occurs in `text`: glibc's memmem, much faster than a first-byte scan on Cyrillic
// texts, where every other byte is the same lead byte.
bool contains(std::string_view text, std::string_view part);

// ASCII, Cyrillic А-я and Ё/ё: the characters whose every caseless match is their own capital or
// small form, the only ones the quick checks of patterns fold for themselves.
bool simply_folded(char32_t c);

// A character of a block without letter case (punctuation, currency, arrows and other signs, the
// Hebrew, Arabic, Indic and Thai scripts, CJK, Hangul, emoji): caseless matching meets it with
// itself alone.
bool uncased(char32_t c);

// The small ASCII or Cyrillic-block letter that a character outside both matches when letter case
// is ignored: KELVIN SIGN "k", LONG S "s", the Cyrillic Extended-C letters "в", "д", "о", "с", "т",
// "ъ", "ѣ"; 0 for every other character (the dotted and dotless I meet "i" only in Turkish casing,
// which the engine leaves off).
char32_t kin(char32_t c);

// The byte length of a character at the start of `rest` that no text of ASCII and Cyrillic letters
// and digits can meet: outside ASCII and the Cyrillic block, no decimal digit of any script and no
// character `kin` ties to such a letter — every other letter of every script, combining marks
// (the stress in «Росси́я»), signs, CJK, emoji; 0 for anything else, invalid bytes included. A
// prefilter that looks for such texts may pass these over.
std::size_t inert(std::string_view rest);

// Lower case for ASCII, Latin-1 and Cyrillic letters; everything else unchanged.
std::string lower(std::string_view text);

// How many characters of a text an error text shows: a bad stored value may be a megabyte.
inline constexpr std::size_t kShownChars = 100;

// The text with quotes, backslashes and non-printing characters escaped ("\n", "\u{a0}"), cut
// after `kShownChars` characters with "…" after the cut: a value shown inside an error text.
std::string escape(std::string_view text);
// The escaped text in double quotes, as error texts show an input: "не сумма {}: {}". A cut
// text's "…" stands after the closing quote.
std::string quote(std::string_view text);

}  // namespace vornelok::text
