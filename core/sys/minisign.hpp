// Detached minisign signatures, checked with libsodium: Ed25519 over the file itself (the legacy
// "Ed" form) or over its BLAKE2b-512 hash ("ED", what minisign makes by default), then a second
// signature over that signature and its trusted comment, so the comment cannot be swapped either.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace vornelok::sys::minisign {

inline constexpr std::size_t kKeyId = 8;
inline constexpr std::size_t kKeyBytes = 32;        // an Ed25519 public key
inline constexpr std::size_t kSignatureBytes = 64;  // an Ed25519 signature

struct PublicKey {
    std::string id;  // kKeyId bytes
    std::array<unsigned char, kKeyBytes> key;
};

struct Signature {
    bool prehashed = false;  // "ED": the signature covers the file's BLAKE2b-512 hash
    std::string id;          // kKeyId bytes
    std::array<unsigned char, kSignatureBytes> sig;
    std::string trusted;  // the comment text without its "trusted comment: " prefix
    std::array<unsigned char, kSignatureBytes> global;
};

// The public key of a public-key file given as its base64; the first line that is neither empty
// nor an untrusted comment must be the key.
Result<PublicKey> public_key(std::string_view key);
// The text of a .minisig file: an untrusted comment, the signature, the trusted comment and the
// signature over the first signature and that comment.
Result<Signature> signature_of(std::string_view text);

// Standard base64 with padding; absent when the text is not that.
std::optional<std::string> base64_decode(std::string_view text);
std::string base64_encode(std::string_view bytes);

// Checks `file` against `signature` (the text of a .minisig file) and the public key `key` (the
// base64 of a minisign public-key file). Answers the trusted comment once everything verified.
Result<std::string> verify(const std::filesystem::path& file, std::string_view signature, std::string_view key);

}  // namespace vornelok::sys::minisign
