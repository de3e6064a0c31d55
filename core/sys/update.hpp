// The updater: asks the update server whether a newer version exists, downloads its package over
// https, checks the package's minisign signature before anything is unpacked, unpacks it beside
// the installed versions and switches the `current` link to it in one rename.
//
// Layout of the install root: one folder per version ("1.23.0/bin/vornelok", ".../bin/vrk") and
// the symlink "current" naming the one to start.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace vornelok::sys::update {

inline constexpr std::string_view kPlatform = "linux-x86_64";
inline constexpr std::uint64_t kManifestCap = 1 << 20;
inline constexpr std::uint64_t kPackageCap = 256ull << 20;

struct Config {
    std::string origin;                         // "https://host", without a trailing slash
    std::string key;                            // base64 of a minisign public-key file
    std::filesystem::path root;                 // where versions are installed
    std::optional<std::filesystem::path> cacert;  // a test server's certificate; never in a release
};

// Whether this build has an updater: only the released program is built with one.
bool available();

// The updater of this build: the update host and public key it was built with, installing into
// ~/.local/lib/vornelok. A build without them has none.
Result<Config> configured();

struct Release {
    std::string version;
    std::optional<std::string> notes;
    std::string url;
    std::string signature;  // the text of the package's .minisig file
};

// Reads a manifest: a release newer than `running` for this platform, or none.
Result<std::optional<Release>> newer(std::string_view manifest, std::string_view running);

// Fetches the manifest and reads it against the running version.
Result<std::optional<Release>> check(const Config& config);

// Called per downloaded piece: its length and the length the server announced, if it did.
using OnChunk = std::function<void(std::uint64_t length, std::optional<std::uint64_t> total)>;

// Checks a package's listing as tar gives it: `names` (`--list`) and `long_form` (`--list
// --verbose`), one entry a line in the same order. Only plain files and folders that stay inside
// the folder they are unpacked into pass: no absolute name, no "..", no link or device.
Status check_listing(std::string_view names, std::string_view long_form);

// Downloads, verifies, unpacks and switches to the release. Any failure removes what it made and
// leaves `current` as it was.
Status install(const Config& config, const Release& release, const OnChunk& on_chunk);

// The program the `current` link starts.
std::filesystem::path current_program(const Config& config);

// Starts `program` with `args` and ends this process: the desktop's way to restart into the
// version just installed. Returns only when the program could not be started.
Status relaunch(const std::filesystem::path& program, const std::vector<std::string>& args);

// This process's own arguments after the program name.
std::vector<std::string> own_arguments();

}  // namespace vornelok::sys::update
