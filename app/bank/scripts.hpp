// The JavaScript texts the runner evaluates in a bank page, compiled in from the .js files beside
// this header: the two page scripts (function expressions) and the two poll expressions that read
// the globals those scripts keep.
#pragma once

#include <string_view>

namespace vornelok::bank::scripts {

extern const std::string_view statement;       // statement.js, called with the jobs array
extern const std::string_view accounts;        // accounts.js, called without arguments
extern const std::string_view statement_poll;  // statement_poll.js
extern const std::string_view accounts_poll;   // accounts_poll.js

}  // namespace vornelok::bank::scripts
