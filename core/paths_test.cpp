/*
 * Checks that the data folder follows the environment and that creating it gives the right
 * permissions and errors. The tests change process-wide variables, so each change is held by a
 * guard that puts the old value back. Folders that must really exist are made under the system's
 * temporary directory.
 */
#include "core/paths.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

namespace vornelok::paths {
namespace {

namespace fs = std::filesystem;

// Sets or clears one environment variable for the life of the guard.
class EnvGuard {
public:
    // An absent `value` unsets the variable, while an empty string sets it to empty. The name is
    // kept as a bare pointer, so it must outlive the guard, as a literal does.
    EnvGuard(const char* name, std::optional<std::string> value) : name_(name) {
        // Copied into a string before the change, because `setenv` may invalidate what `getenv`
        // returned.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) ::setenv(name, value->c_str(), 1);
        else ::unsetenv(name);
    }
    ~EnvGuard() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(Paths, DataDirComesFromTheEnvironment) {
    // The absolute paths in the table are chosen not to exist, so `data_dir` cannot canonicalise
    // them and must return them exactly as composed.
    const std::string missing = "/nonexistent-vornelok/data";
    struct Case {
        std::optional<std::string> data, xdg, home;
        std::string want;
    };
    for (const auto& c : std::initializer_list<Case>{
             {missing, "/x", "/h", missing},
             {"", "/nonexistent-xdg", "/h", "/nonexistent-xdg/app.vornelok.desktop"},
             {std::nullopt, "", "/nonexistent-home", "/nonexistent-home/.local/share/app.vornelok.desktop"},
             {std::nullopt, std::nullopt, "/nonexistent-home", "/nonexistent-home/.local/share/app.vornelok.desktop"},
             {std::nullopt, std::nullopt, "", ".local/share/app.vornelok.desktop"},
             {std::nullopt, std::nullopt, std::nullopt, ".local/share/app.vornelok.desktop"},
         }) {
        SCOPED_TRACE(c.want);
        EnvGuard data("VORNELOK_DATA", c.data), xdg("XDG_DATA_HOME", c.xdg), home("HOME", c.home);
        EXPECT_EQ(data_dir(), fs::path(c.want));
    }
}

TEST(Paths, PlacesInsideTheDataDirectory) {
    EnvGuard data("VORNELOK_DATA", "/nonexistent-vornelok");
    EXPECT_EQ(statements(), fs::path("/nonexistent-vornelok/statement"));
    EXPECT_EQ(inbox(), fs::path("/nonexistent-vornelok/statement/inbox"));
    EXPECT_EQ(database(), fs::path("/nonexistent-vornelok/data/vornelok.db"));
    EXPECT_EQ(registry(), fs::path("/nonexistent-vornelok/statement/registry.json"));
}

TEST(Paths, ExistingDirectoryIsCanonicalised) {
    fs::path base = fs::temp_directory_path() / fmt::format("vornelok-paths-{}", ::getpid());
    fs::remove_all(base);
    fs::create_directories(base / "real");
    fs::create_symlink(base / "real", base / "link");
    {
        // The link leads to `real`, `..` from there to `base`, and the second link to `real`
        // again, so both links and the dots must disappear from the answer.
        EnvGuard data("VORNELOK_DATA", (base / "link" / ".." / "link").string());
        EXPECT_EQ(data_dir(), fs::canonical(base / "real"));
    }
    fs::remove_all(base);
}

TEST(Paths, DataDirectoryIsCreatedForTheUserAlone) {
    fs::path base = fs::temp_directory_path() / fmt::format("vornelok-paths-made-{}", ::getpid());
    fs::remove_all(base);
    EnvGuard data("VORNELOK_DATA", (base / "parent" / "data").string());
    ASSERT_TRUE(create_data_dir());
    EXPECT_EQ(fs::status(base / "parent" / "data").permissions(), fs::perms::owner_all);
    ASSERT_TRUE(create_data_dir());  // an existing directory is left alone

    // Guards on one variable nest: this one is destroyed first and restores the outer guard's
    // value, and the outer one then restores the original.
    EnvGuard file("VORNELOK_DATA", (base / "parent" / "data" / "file").string());
    std::ofstream(base / "parent" / "data" / "file") << "not a folder";
    // `mkdir` reports EEXIST for the regular file, which is tolerated, so this message comes from
    // the directory check after it.
    EXPECT_EQ(create_data_dir(), Status(fail("папка данных: Not a directory")));
    fs::remove_all(base);
}

}  // namespace
}  // namespace vornelok::paths
