// The web files of the interface, compiled into the program (tools/embed writes the table at
// build time): the window's scheme answers only what is listed here.
#pragma once

#include <span>
#include <string_view>

namespace vornelok::platform {

struct Asset {
    std::string_view path;  // below the interface's root, "/"-separated: "assets/index.js"
    std::string_view mime;
    std::string_view bytes;
};

// The generated table, in path order.
std::span<const Asset> assets();

}  // namespace vornelok::platform
