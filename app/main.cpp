// vornelok: the desktop application. Start-up as the window needs it (previous version, data
// prepared; a failure is shown later by `about`), then the window until the user quits.
//   vornelok [--screenshot PATH]      PATH: grab the window once the page is ready, then quit
//   vornelok --activate check-updates (development builds) activates that menu item after loading
//   vornelok --automation             (development builds) lets WebKitWebDriver drive the window
#include <span>
#include <string_view>

#include <fmt/format.h>

#include "app/platform/shell.hpp"
#include "app/state.hpp"
#include "core/sys/pages.hpp"

namespace {

using namespace vornelok;

#ifdef VORNELOK_DEV
constexpr bool kDev = true;
#else
constexpr bool kDev = false;
#endif

// Our own flags; everything else is left for the toolkit.
bool take_flag(std::span<char*> args, std::size_t& i, platform::ShellOptions& options) {
    std::string_view flag = args[i];
    if (kDev && flag == "--automation") {
        options.automation = true;
        return true;
    }
    if (i + 1 >= args.size()) return false;
    if (flag == "--screenshot") {
        options.screenshot = args[++i];
        return true;
    }
    if (kDev && flag == "--activate") {
        options.activate = args[++i];
        return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    sys::keep_freed_memory();
    platform::ShellOptions options;
    std::span<char*> args(argv, static_cast<std::size_t>(argc));
    int kept = 1;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (!take_flag(args, i, options)) argv[kept++] = args[i];
    }
    argv[kept] = nullptr;
    argc = kept;
    auto startup = state::start();
    return platform::run(argc, argv, std::move(startup), options);
}
