// Creating files without ever replacing one: a file is written or placed at a name only when
// that name is free, and a write that fails part-way (a full disk, a size limit) removes the file
// it created, so no half-written file is left where the next reader would take it for whole.
#pragma once

#include <filesystem>
#include <span>

#include "core/result.hpp"

namespace vornelok::sys {

// Writes `bytes` into a new file `target`: true when written, false when `target` already
// exists (nothing is touched then); the system's error text otherwise.
Result<bool> write_new(const std::filesystem::path& target, std::span<const unsigned char> bytes);

// Gives `file` the second name `target` (a hard link; across file systems or where links are
// not supported, a copy written by `write_new`): true when placed, false when `target` already
// exists; the system's error text otherwise. `file` itself stays.
Result<bool> place_new(const std::filesystem::path& file, const std::filesystem::path& target);

}  // namespace vornelok::sys
