// Detached minisign signatures, checked with libsodium: Ed25519 over the file itself (the legacy
// "Ed" form) or over its BLAKE2b-512 hash ("ED", what minisign makes by default), then a second
// signature over that signature and its trusted comment, so the comment cannot be swapped either.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace vornelok::sys::minisign {

// Standard base64 with padding; absent when the text is not that.
std::optional<std::string> base64_decode(std::string_view text);
std::string base64_encode(std::string_view bytes);

// Checks `file` against `signature` (the text of a .minisig file) and the public key `key` (the
// base64 of a minisign public-key file). Answers the trusted comment once everything verified.
Result<std::string> verify(const std::filesystem::path& file, std::string_view signature, std::string_view key);

}  // namespace vornelok::sys::minisign
