/*
 * Finds, fetches and installs a newer signed version of the program. `check` downloads the
 * manifest and `newer` turns it into a `Release`, or into nothing when there is no update for this
 * platform. `install` works in a `Scratch` folder beside the installed versions: download,
 * signature, signed version, archive listing, unpacking, and last the renames that make the
 * version current. That order matters, since tar is first run on the package after its signature
 * has been verified. Both downloads go through `fetch`, which reads curl's output as it arrives,
 * splits off the headers with `Head` and enforces a size limit.
 */
#include "core/sys/update.hpp"

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <system_error>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <stdlib.h>

#include "core/sys/minisign.hpp"
#include "core/sys/process.hpp"
#include "core/text.hpp"
#include "core/version.hpp"

namespace vornelok::sys::update {
namespace {

namespace fs = std::filesystem;

// Absolute paths, so PATH has no say in which curl and tar are run.
constexpr std::string_view kCurl = "/usr/bin/curl";
constexpr std::string_view kTar = "/usr/bin/tar";
// Counts the header blocks of all responses together, and is checked while the end of a block is
// still missing.
constexpr std::size_t kHeadCap = 64 * 1024;

using Version = std::array<std::uint64_t, 3>;

// Three dot-separated numbers.
std::optional<Version> version_of(std::string_view text) {
    Version parts{};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        auto end = text.find('.');
        if ((end == std::string_view::npos) != (i + 1 == parts.size())) return std::nullopt;
        auto part = text.substr(0, end);
        // from_chars stops quietly at the first character that is no digit, so without this check
        // "3-rc1" would be read as 3.
        if (part.empty() || part.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
        auto [ptr, error] = std::from_chars(part.data(), part.data() + part.size(), parts[i]);
        // A number too large for 64 bits ends here.
        if (error != std::errc()) return std::nullopt;
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    // Arrays compare part by part as numbers, so 1.10.0 is newer than 1.9.9, which a comparison of
    // the texts would get wrong.
    return parts;
}

bool is_https(std::string_view url) { return text::lower(url.substr(0, 8)) == "https://"; }

// The headers curl writes before the body (`--include`): one block per response, the redirects'
// and interim ones first. The last block's length is the announced one.
class Head {
public:
    // Takes bytes until the final block ended; answers the body bytes that came with them.
    Result<std::optional<std::string_view>> take(std::string_view piece) {
        // Pieces may be cut anywhere, even inside the blank line that ends a block, so everything
        // is gathered before searching.
        buffer_.append(piece);
        for (;;) {
            auto end = buffer_.find("\r\n\r\n", scanned_);
            if (end == std::string::npos) {
                if (buffer_.size() > kHeadCap) return fail("заголовки ответа слишком длинные");
                return std::nullopt;
            }
            std::string_view block(buffer_.data() + scanned_, end - scanned_);
            scanned_ = end + 4;
            // The view points into `buffer_` and holds until the next `take`; `fetch` uses it at
            // once and makes no further call. It is empty when the piece ended exactly with the
            // headers.
            if (final(block)) return std::string_view(buffer_).substr(scanned_);
        }
    }

    std::optional<std::uint64_t> total() const { return total_; }

private:
    bool final(std::string_view block) {
        // Each block starts afresh, so the length of a redirect's own body is not reported as that
        // of the final one.
        total_.reset();
        bool location = false;
        int status = 0;
        bool first = true;
        while (!block.empty()) {
            auto end = block.find("\r\n");
            auto line = block.substr(0, end);
            block.remove_prefix(end == std::string_view::npos ? block.size() : end + 2);
            if (first) {
                first = false;
                auto space = line.find(' ');
                // The status is the number after the first space: "HTTP/1.1 302 Found" gives 302.
                // Without one it stays 0 and the block counts as final.
                if (space != std::string_view::npos)
                    std::from_chars(line.data() + space + 1, line.data() + line.size(), status);
                continue;
            }
            auto colon = line.find(':');
            if (colon == std::string_view::npos) continue;
            auto name = text::lower(line.substr(0, colon));
            auto value = text::trim(line.substr(colon + 1));
            if (name == "location") location = true;
            if (name == "content-length") {
                std::uint64_t length = 0;
                auto [ptr, error] = std::from_chars(value.data(), value.data() + value.size(), length);
                // The whole value must be a number; for "12a" the length stays unknown.
                if (error == std::errc() && ptr == value.data() + value.size()) total_ = length;
            }
        }
        bool interim = status >= 100 && status < 200;
        // A 3xx answer without a Location header leads nowhere, so it counts as the final
        // response.
        bool redirect = status >= 300 && status < 400 && location;
        return !interim && !redirect;
    }

    std::string buffer_;
    std::size_t scanned_ = 0;
    std::optional<std::uint64_t> total_;
};

using OnBody = std::function<Status(std::string_view piece, std::optional<std::uint64_t> total)>;

// Fetches `url` with curl, over https only (redirects included), handing the body on in pieces;
// more than `cap` bytes stop the download whether or not the length was announced.
Status fetch(const Config& config, const std::string& url, std::uint64_t cap, const OnBody& on_body) {
    if (!is_https(url)) return fail("адрес не https");
    // `--include` puts the headers that `Head` reads in front of the body on the same stream.
    // `--suppress-connect-headers` keeps a proxy's reply to CONNECT out of it: its 200 status
    // would pass for the final block, and the real headers would then be taken for body.
    Command curl{std::string(kCurl),
                 {"--silent", "--show-error", "--fail", "--location", "--max-redirs", "5", "--proto", "=https",
                  "--proto-redir", "=https", "--connect-timeout", "30", "--max-filesize", std::to_string(cap),
                  "--include", "--suppress-connect-headers"}};
    if (config.cacert) {
        curl.args.push_back("--cacert");
        curl.args.push_back(config.cacert->string());
    }
    curl.args.push_back("--url");
    curl.args.push_back(url);
    Head head;
    bool in_body = false;
    std::uint64_t received = 0;
    // Holds the reason when one of our own callbacks stops the download; the sink itself can
    // answer only true or false.
    Status failed;
    auto body = [&](std::string_view piece) {
        if (piece.empty()) return true;
        received += piece.size();
        // Exactly `cap` bytes are still accepted. The piece that goes over is not handed on,
        // though earlier ones have been.
        if (received > cap) {
            failed = fail("больше {} байт", cap);
            return false;
        }
        failed = on_body(piece, head.total());
        return failed.has_value();
    };
    auto streamed = TRY(stream(curl, [&](std::string_view piece) {
        if (in_body) return body(piece);
        auto rest = head.take(piece);
        if (!rest) {
            failed = std::unexpected(rest.error());
            return false;
        }
        if (!*rest) return true;
        in_body = true;
        return body(**rest);
    }));
    // Looked at before curl's exit: when we stopped the download, curl was killed and its status
    // says nothing about the cause.
    if (!failed) return failed;
    if (!streamed.exit.success()) {
        auto said = text::trim(streamed.err);
        // A curl ended by a signal has no code and is reported as -1.
        if (said.empty()) return fail("curl завершился с кодом {}", streamed.exit.code.value_or(-1));
        return fail("{}", said);
    }
    return {};
}

// A folder of our own beside the installed versions, removed with everything in it.
class Scratch {
public:
    static Result<Scratch> make(const fs::path& root) {
        std::error_code error;
        fs::create_directories(root, error);
        if (error) return fail("папка версий {}: {}", root.string(), error.message());
        // Lies inside `root` so that `switch_to` can rename out of it, as a rename does not cross
        // file systems. mkdtemp replaces the X characters in this very string with a unique
        // ending.
        std::string pattern = (root / ".update-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            return fail("папка загрузки в {}: {}", root.string(), std::generic_category().message(errno));
        return Scratch(fs::path(pattern));
    }
    // The source is left with an empty path; otherwise its destructor would delete the folder the
    // new owner is using.
    Scratch(Scratch&& other) noexcept : path_(std::exchange(other.path_, {})) {}
    Scratch& operator=(Scratch&&) = delete;
    ~Scratch() {
        std::error_code ignored;
        // The error is swallowed because a destructor must not throw; a folder that cannot be
        // removed stays behind.
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    explicit Scratch(fs::path path) : path_(std::move(path)) {}
    fs::path path_;
};

Status download(const Config& config, const Release& release, const fs::path& file, const OnChunk& on_chunk) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) return fail("{}: не открыт для записи", file.filename().string());
    TRY(fetch(config, release.url, kPackageCap, [&](std::string_view piece, std::optional<std::uint64_t> total) -> Status {
        out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
        // Checked after every piece, so a failed write ends the download early. `on_chunk` gets
        // the size of this piece, not a running total.
        if (!out) return fail("пакет не записан");
        on_chunk(piece.size(), total);
        return {};
    }));
    // Closing writes out what is still buffered, so the last bytes may fail only here, and the
    // stream is tested once more.
    out.close();
    if (!out) return fail("пакет не записан");
    return {};
}

// The signed comment must name this very version, so an older signed package cannot pass for it.
Status signed_version(std::string_view comment, std::string_view version) {
    std::string wanted = fmt::format("version:{}", version);
    // Compares whole words parted by spaces or tabs. For version 1.2.3 the comment "file:a
    // version:1.2.3" matches at its second word, while "version:1.2.30" does not match.
    while (!comment.empty()) {
        auto end = comment.find_first_of(" \t");
        if (comment.substr(0, end) == wanted) return {};
        comment.remove_prefix(end == std::string_view::npos ? comment.size() : end + 1);
    }
    return fail("подпись не называет версию {}", version);
}

Result<std::string> tar(std::vector<std::string> args) {
    auto out = TRY(run(Command{std::string(kTar), std::move(args)}));
    if (!out.exit.success()) return fail("архив не читается: {}", text::trim(out.err));
    return std::move(out.out);
}

// Lists the package twice: the plain form gives exact names, the verbose one starts each line with
// the entry's type. `check_listing` pairs them by position.
Status safe_entries(const fs::path& package) {
    auto names = TRY(tar({"--list", "--gzip", "--file", package.string()}));
    auto long_form = TRY(tar({"--list", "--verbose", "--gzip", "--file", package.string()}));
    return check_listing(names, long_form);
}


Status unpack(const fs::path& package, const fs::path& into) {
    std::error_code error;
    fs::create_directory(into, error);
    if (error) return fail("папка распаковки: {}", error.message());
    // `--no-same-owner` makes the files belong to whoever runs the update, even when that is root.
    TRY(tar({"--extract", "--gzip", "--no-same-owner", "--file", package.string(), "--directory", into.string()}));
    for (std::string_view program : {"bin/vornelok", "bin/vrk"}) {
        // symlink_status does not follow links, so a link under this name does not count as the
        // program.
        if (!fs::is_regular_file(fs::symlink_status(into / program, error)))
            return fail("в пакете нет {}", program);
    }
    return {};
}

// Puts the unpacked version in its place and points `current` at it with one rename.
Status switch_to(const fs::path& unpacked, const fs::path& root, std::string_view version, const fs::path& scratch) {
    std::error_code error;
    auto target = root / version;
    if (fs::exists(fs::symlink_status(target, error))) {
        // A folder cannot be renamed onto one that has content, so an earlier copy of this version
        // first moves into the scratch folder and is deleted along with it.
        fs::rename(target, scratch / "replaced", error);
        if (error) return fail("прежняя версия не убрана {}: {}", target.string(), error.message());
    }
    fs::rename(unpacked, target, error);
    if (error) return fail("версия не поставлена {}: {}", target.string(), error.message());
    // Made under a temporary place first, because a symlink cannot be created over an existing
    // name, while a rename replaces the old link in one step: `current` is either the old link or
    // the new one.
    auto link = scratch / "current";
    // The target is just the version, such as "1.2.3", relative to the folder holding the link, so
    // it resolves only once the link lies in `root`.
    fs::create_symlink(fs::path(std::string(version)), link, error);
    if (!error) fs::rename(link, root / "current", error);
    if (error) {
        std::error_code ignored;
        fs::remove_all(target, ignored);
        return fail("ссылка на версию {}: {}", (root / "current").string(), error.message());
    }
    return {};
}

}  // namespace

bool available() {
#if defined(VORNELOK_UPDATE_HOST) && defined(VORNELOK_UPDATE_KEY)
    return true;
#else
    return false;
#endif
}

Result<Config> configured() {
#if defined(VORNELOK_UPDATE_HOST) && defined(VORNELOK_UPDATE_KEY)
    const char* home = std::getenv("HOME");
    // An empty HOME counts as unset, since the path built from it would depend on the working
    // directory.
    if (!home || !*home) return fail("обновления недоступны: не задана домашняя папка");
    return Config{fmt::format("https://{}", VORNELOK_UPDATE_HOST), VORNELOK_UPDATE_KEY,
                  fs::path(home) / ".local" / "lib" / "vornelok", std::nullopt};
#else
    return fail("обновления недоступны: программа собрана без сервера обновлений");
#endif
}

// Three outcomes: an error for a manifest that cannot be used, nothing when there is no update to
// offer, and otherwise the release.
Result<std::optional<Release>> newer(std::string_view manifest, std::string_view running) {
    nlohmann::json value;
    try {
        value = nlohmann::json::parse(manifest);
    } catch (const nlohmann::json::exception& error) {
        return fail("манифест не читается: {}", error.what());
    }
    if (!value.is_object() || !value.contains("version") || !value["version"].is_string())
        return fail("в манифесте нет версии");
    auto announced = value["version"].get<std::string>();
    auto version = version_of(announced);
    if (!version) return fail("версия в манифесте не читается: {}", announced);
    auto own = version_of(running);
    if (!own) return fail("версия программы не читается: {}", running);
    // The same or an older version is no update: running 1.2.3 against an announced 1.2.3 or 1.2.2
    // gives nothing.
    if (*version <= *own) return std::nullopt;
    auto platforms = value.find("platforms");
    // A release without a package for this platform is nothing to offer rather than an error, but
    // an entry that lacks its address or signature is one.
    if (platforms == value.end() || !platforms->is_object() || !platforms->contains(kPlatform)) return std::nullopt;
    const auto& entry = (*platforms)[std::string(kPlatform)];
    if (!entry.is_object() || !entry.contains("url") || !entry["url"].is_string() || !entry.contains("signature") ||
        !entry["signature"].is_string())
        return fail("в манифесте нет адреса или подписи пакета для {}", kPlatform);
    auto signature = minisign::base64_decode(entry["signature"].get<std::string>());
    if (!signature) return fail("подпись в манифесте не в base64");
    Release release{announced, std::nullopt, entry["url"].get<std::string>(), std::move(*signature)};
    // Notes are optional; when missing or not a string they are left out without failing the
    // check.
    if (auto notes = value.find("notes"); notes != value.end() && notes->is_string()) release.notes = notes->get<std::string>();
    return release;
}

Status check_listing(std::string_view names, std::string_view long_form) {
    auto entries = sys::lines(names);
    auto kinds = sys::lines(long_form);
    // With different counts the two listings cannot be paired by position. An archive without
    // entries is refused here too.
    if (entries.size() != kinds.size() || entries.empty()) return fail("архив не читается");
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // The first letter of a verbose line is the type: '-' for a file, 'd' for a folder, 'l'
        // for a symlink. Links are refused because a later entry could be unpacked through one to
        // a place outside the folder.
        char kind = kinds[i].empty() ? '?' : kinds[i][0];
        if (kind != '-' && kind != 'd') return fail("в архиве не файл и не папка: {}", entries[i]);
        fs::path name{std::string(entries[i])};
        if (name.is_absolute()) return fail("в архиве абсолютный путь: {}", entries[i]);
        // Goes by whole path components: "a/../b" is refused, while "a..b" is an ordinary name.
        for (const auto& part : name) {
            if (part == "..") return fail("в архиве путь наружу: {}", entries[i]);
        }
    }
    return {};
}

Result<std::optional<Release>> check(const Config& config) {
    std::string manifest;
    TRY(fetch(config, config.origin + "/vornelok/latest.json", kManifestCap,
              [&](std::string_view piece, std::optional<std::uint64_t>) -> Status {
                  manifest.append(piece);
                  return {};
              }));
    // Parsed only once complete, as the pieces may be cut in the middle of a value.
    return newer(manifest, version());
}

Status install(const Config& config, const Release& release, const OnChunk& on_chunk) {
    if (!is_https(release.url)) return fail("адрес пакета не https");
    // The version becomes part of the package's file name and the name of its folder under `root`;
    // three plain numbers leave no room for slashes or "..".
    if (!version_of(release.version)) return fail("версия не читается: {}", release.version);
    // Its destructor removes the package and any leftovers on every return, so a failed step needs
    // no cleanup of its own. After a successful switch the unpacked folder has already been moved
    // out.
    auto scratch = TRY(Scratch::make(config.root));
    auto package = scratch.path() / fmt::format("vornelok-{}-{}.tar.gz", release.version, kPlatform);
    TRY(download(config, release, package, on_chunk));
    auto comment = TRY(minisign::verify(package, release.signature, config.key));
    TRY(signed_version(comment, release.version));
    TRY(safe_entries(package));
    auto unpacked = scratch.path() / "unpacked";
    TRY(unpack(package, unpacked));
    return switch_to(unpacked, config.root, release.version, scratch.path());
}

// Goes through the `current` link, so the same path leads to the new version after an `install`.
fs::path current_program(const Config& config) { return config.root / "current" / "bin" / "vornelok"; }

Status relaunch(const fs::path& program, const std::vector<std::string>& args) {
    TRY(start(Command{program.string(), args}));
    // Reached only when the new program has started; if it has not, the error is returned and this
    // process goes on. std::exit does not destroy the local objects of the callers.
    std::exit(0);
}

// Arguments in this file each end with a zero byte, so spaces and empty arguments survive: "vrk",
// "a b" and "" give "a b" and "". The first entry is dropped because `Command` takes the program
// separately. An unreadable file gives an empty list.
std::vector<std::string> own_arguments() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> args;
    for (std::string arg; std::getline(in, arg, '\0');) args.push_back(arg);
    if (!args.empty()) args.erase(args.begin());
    return args;
}

}  // namespace vornelok::sys::update
