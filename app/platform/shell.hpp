// The desktop window: GTK 3 with a WebKitGTK view that shows the embedded interface from the
// program's own "vrk://app/" scheme under a strict content security policy. The page reaches the
// core only through the bridge `window.__vrk` (the command table and the events); navigation
// elsewhere, new windows, downloads and permission requests are refused. This folder is the only
// place that includes GTK or WebKit headers.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/state.hpp"

namespace vornelok::platform {

struct ShellOptions {
    // Grab the window (menu included) into this PNG once the page is ready, print the page's
    // title and visible text (as a JSON string) on standard output, and quit.
    std::optional<std::filesystem::path> screenshot;
    // A menu item id to activate once the page has loaded (tests of the menu).
    std::optional<std::string> activate;
    // Lets a WebDriver (WebKitWebDriver) drive the main view (test builds).
    bool automation = false;
};

// Runs the window until the user quits; the process exit status. Without a display (or when
// the toolkit cannot start) "приложение не запустилось: {}" goes to standard error.
int run(int& argc, char**& argv, state::Startup startup, const ShellOptions& options);

}  // namespace vornelok::platform
