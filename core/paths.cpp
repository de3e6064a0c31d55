/*
 * Works out where the application keeps its files and makes the top folder on request. An
 * environment override comes first, then the platform's folder, and the result is canonicalised
 * when it exists. The other locations are appended to it, so they all move together when the
 * environment changes.
 */
#include "core/paths.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>

#include <sys/stat.h>

namespace vornelok::paths {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kAppFolder = "app.vornelok.desktop";

// An unset variable and an empty one mean the same: not given.
fs::path env_path(const char* name) {
    const char* value = std::getenv(name);
    return value ? fs::path(value) : fs::path();
}

// Without HOME the path starts from nothing and stays relative.
fs::path platform_dir() {
#ifdef __APPLE__
    return env_path("HOME") / "Library" / "Application Support" / kAppFolder;
#else
    fs::path base = env_path("XDG_DATA_HOME");
    if (base.empty()) base = env_path("HOME") / ".local" / "share";
    return base / kAppFolder;
#endif
}

}  // namespace

fs::path data_dir() {
    fs::path dir = env_path("VORNELOK_DATA");
    if (dir.empty()) dir = platform_dir();
    std::error_code ec;
    fs::path canonical = fs::canonical(dir, ec);
    // `canonical` fails on a path that does not exist yet; the path then comes back as composed,
    // so it can still be created.
    return ec ? dir : canonical;
}

fs::path statements() { return data_dir() / "statement"; }

fs::path inbox() { return data_dir() / "statement" / "inbox"; }

fs::path database() { return data_dir() / "data" / "vornelok.db"; }

fs::path registry() { return data_dir() / "statement" / "registry.json"; }

}  // namespace vornelok::paths

namespace vornelok::paths {

Status create_data_dir() {
    fs::path dir = data_dir();
    std::error_code ec;
    if (fs::is_directory(dir, ec)) return {};
    if (dir.has_parent_path()) fs::create_directories(dir.parent_path(), ec);
    if (ec) return fail("папка данных: {}", ec.message());
    // Passing the mode to `mkdir` means the folder never exists with wider permissions. EEXIST is
    // let through because another process may have just made it; the next check rejects anything
    // but a directory.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return fail("папка данных: {}", std::strerror(errno));
    if (!fs::is_directory(dir, ec)) return fail("папка данных: {}", std::strerror(ENOTDIR));
    return {};
}

}  // namespace vornelok::paths
