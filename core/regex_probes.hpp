// Probe texts for the runaway check of a pattern typed by the user. A pattern that backtracks
// without bound gives itself away on a long run of characters it can take, followed by one it
// cannot end on: the fixed probes cover the usual alphabets and statement lines; the derived
// ones are built from the pattern's own literal characters and class members, so that a shape
// like "(.*e){20}" is caught whatever letter it repeats.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vornelok::regex_probes {

// Runs of Latin and Cyrillic letters, digits and blanks with assorted endings, and statement lines.
const std::vector<std::string>& fixed();

// For each character the pattern names (a literal, a class member, a representative of \d \w \s):
// that character repeated, and that character alternating with an ending the pattern does not
// name, each run followed by the pattern's literal characters so that a required character is
// present. Meant to be matched from the start of the text only.
std::vector<std::string> derived(std::string_view pattern);

}  // namespace vornelok::regex_probes
