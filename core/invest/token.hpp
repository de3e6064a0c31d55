// The broker token: the user's read-only access token, kept only in the keychain and read back
// before every broker synchronisation. Only its form is checked here; the broker judges the rest.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/invest/keychain.hpp"
#include "core/result.hpp"

namespace vornelok::invest::token {

// Where the token lives, as the investments screen names it.
#ifdef __APPLE__
inline constexpr std::string_view place = "Связке ключей macOS";
#else
inline constexpr std::string_view place = "системной связке ключей (Secret Service)";
#endif

Result<std::optional<std::string>> get(const keychain::Program& program = {});
// Trims the text and stores it when it has the token's form (20 or more ASCII letters, digits,
// ".", "_" or "-"); otherwise the keychain is not touched.
Status set(std::string_view text, const keychain::Program& program = {});
Status remove(const keychain::Program& program = {});

}  // namespace vornelok::invest::token
