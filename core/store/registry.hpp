// Registry storage: the registry tables as one JSON value of the legacy file's shape, the loader
// that rebuilds the in-memory registry from them, the one-time import of the legacy file, and
// the small shared writes and reads of accounts, aliases and labels. The database is the only
// source of truth; nothing here is cached between calls.
#pragma once

#include <string>
#include <string_view>

namespace vornelok::store::registry {

// The folder part made from an account name: lower-cased, Cyrillic transliterated, every other
// character a separator, runs of separators collapsed; "account" when nothing is left.
std::string slug(std::string_view name);

}  // namespace vornelok::store::registry
