// The running program's version, as the version marker and backups name it.
#pragma once

#include <string_view>

namespace vornelok {

std::string_view version();

}  // namespace vornelok
