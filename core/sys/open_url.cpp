/*
 * Builds, without starting it, the command that opens a link; the opener is fixed when compiling.
 */
#include "core/sys/open_url.hpp"

namespace vornelok::sys {
namespace {

#if defined(__APPLE__)
constexpr std::string_view kOpener = "/usr/bin/open";
#else
constexpr std::string_view kOpener = "/usr/bin/xdg-open";
#endif

}  // namespace

Command open_url(std::string_view url) { return Command{std::string(kOpener), {std::string(url)}}; }

}  // namespace vornelok::sys
