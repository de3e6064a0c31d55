// Probe texts for the save check of a pattern typed by the user (core/judge.hpp): statement-like
// lines on which a pattern that backtracks without bound gives itself away, beside the book's own
// texts. They are of realistic length, never longer than the longest text the book holds nor
// than `kLongest` characters, and of realistic make: words of ten characters; a shape that fails
// only on texts no statement can produce (a run of a hundred letters) is not caught.
//
// Besides fixed statement lines, each probe is built from the pattern itself: words of a character
// it names (a literal, a class member, a representative of \d \w \s), separated by blanks,
// after a text that reaches the part that repeats or branches
// ("ZZCOSTLY7 " for "ZZMARK|ZZCOSTLY\d (\w+\s?)+!", "KFC " for "KFC(?: \d+)? (\w+\s?)+$"),
// ending on a character it does not name and then its literal characters, so that a required
// character is present. The shape walk only proposes texts: whether a pattern is refused is
// decided by running it on them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vornelok::regex_probes {

inline constexpr std::size_t kLongest = 300;  // characters

// The probe texts of a compiled pattern's text, each at most `longest` characters (and kLongest).
std::vector<std::string> probes(std::string_view pattern, std::size_t longest);

}  // namespace vornelok::regex_probes
