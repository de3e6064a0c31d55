// Probe texts for the runaway check of a pattern typed by the user. A pattern that backtracks
// without bound gives itself away on a long run of characters it can take, followed by one it
// cannot end on: the fixed probes cover the usual alphabets and statement lines; the derived
// ones are built from the pattern's own literal characters and class members, so that a shape
// like "(.*e){20}" is caught whatever letter it repeats, and are also led by the text each
// alternative opens with, so that a costly part behind a plain prefix ("Оплата в.*.*.*.*RUS")
// or in one branch of an alternation ("ZZMARK|ZZCOSTLY\d (\w+\s?)+!") is reached at all.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vornelok::regex_probes {

// Runs of Latin and Cyrillic letters, digits and blanks with assorted endings, and statement lines.
const std::vector<std::string>& fixed();

using Hits = std::function<bool(std::string_view)>;

// Hands `hits` the derived texts one at a time, until it answers true (answered then) or they run
// out: for each character the pattern names (a literal, a class member, a representative of \d
// \w \s), that character repeated, and that character alternating with an ending the pattern
// does not name, each run followed by the pattern's literal characters so that a required
// character is present. Then the same runs after each place where an alternative stops being
// plain text, led by a text that alternative takes up to there ("ZZCOSTLY7 " for
// "ZZCOSTLY\d (\w+)+!") and built from the characters the pattern names from there on. Meant to
// be matched from the start of the text only.
bool any_derived(std::string_view pattern, const Hits& hits);

}  // namespace vornelok::regex_probes
