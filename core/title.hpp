// Operation titles: the short text the views show instead of a bank's long description. Fixed
// titles for a few kind codes, then recognised description forms, then keywords, then the
// first phrase; never longer than 90 characters. Pure: only compiled patterns are shared.
#pragma once

#include <string>
#include <string_view>

namespace vornelok::title {

// The display title of an operation with this description and kind code (empty when none).
std::string title(std::string_view description, std::string_view kind);

// A merchant name without payment-aggregator prefixes and a trailing number.
std::string merchant(std::string_view text);

}  // namespace vornelok::title
