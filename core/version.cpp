/*
 * Returns VORNELOK_VERSION, a macro that must be defined when this compiles.
 */
#include "core/version.hpp"

namespace vornelok {

std::string_view version() { return VORNELOK_VERSION; }

}  // namespace vornelok
