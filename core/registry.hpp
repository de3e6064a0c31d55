// The registry's alias patterns and its small text functions. An alias is plain text (matched
// literally, any letter case), "re:" and a regular expression (any letter case), or "phone:" and
// a phone number (its last ten digits, with or without a leading +7, 7, 8 or 007, spaces,
// hyphens and parentheses allowed between the digits, never inside a longer run of digits).
#pragma once

#include <string>
#include <string_view>

#include "core/regex.hpp"
#include "core/result.hpp"

namespace vornelok::registry {

// The compiled alias; "псевдоним справочника не разобран: {}" with the engine's message.
Result<Regex> pattern(std::string_view alias);
// Runs of Unicode white space become one space; leading and trailing white space is dropped.
std::string squash(std::string_view text);
// Every non-overlapping match replaced by `replacement` inserted literally ("$1" stays "$1").
std::string replace_all(std::string_view text, const Regex& pattern, std::string_view replacement);

}  // namespace vornelok::registry
