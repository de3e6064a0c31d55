// Opening a link in the user's default browser: a prepared command whose one argument is the
// link, never passed through a shell, so the link cannot be read as anything but an address.
#pragma once

#include <string_view>

#include "core/sys/process.hpp"

namespace vornelok::sys {

// The platform's opener ("/usr/bin/xdg-open" on Linux, "/usr/bin/open" on macOS) with the link
// as its only argument; the caller starts it (`call`) and decides what a failure means.
Command open_url(std::string_view url);

}  // namespace vornelok::sys
