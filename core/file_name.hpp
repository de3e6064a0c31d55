// Paths shown as text: file names and folders can hold any bytes, the texts we show and store are
// UTF-8, so invalid byte sequences become U+FFFD.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vornelok {

// The bytes as UTF-8, every invalid sequence replaced by U+FFFD.
std::string lossy(std::string_view bytes);

// The last component of the path as text; empty when the path has none.
std::string file_name(const std::filesystem::path& path);

}  // namespace vornelok
