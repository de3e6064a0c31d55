// The signature and the public key of an update package are minisign texts that come with the
// update server's manifest. Any text must read or be refused with a text, and against the
// package below only its own signature verifies, only under its own key: nothing the server
// sends makes another signature or another key pass.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <stdlib.h>

#include "core/sys/minisign.hpp"

using namespace vornelok::sys;

namespace {

namespace fs = std::filesystem;

// Made once with `minisign -G`; the secret key was thrown away.
constexpr std::string_view kKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgOEQ4RkY2NjNGNjhEMjg2QQpSV1JxS0kzMlkvYVBqZlhubjhPYWxtWWQv"
    "YkxwYUMwak9IbnNZakNsMEVwbE50VGxDYWVaNEVYcQo=";
constexpr std::string_view kPackage = "vornelok fuzz package\n";
constexpr std::string_view kComment = "timestamp:1765000000 file:vornelok-1.22.2-linux-x86_64.tar.gz version:1.22.2";
// `minisign -S` of the package with that trusted comment.
constexpr std::string_view kSignature =
    "untrusted comment: signature from minisign secret key\n"
    "RURqKI32Y/aPjVRJzfK/n19K1ptAWmFObjWOC+VxYHOIyan1CaS0VDt5WYrBZne1yILiNfkXFwv6tvVUAQLdOQoLskXTe/ER7w8=\n"
    "trusted comment: timestamp:1765000000 file:vornelok-1.22.2-linux-x86_64.tar.gz version:1.22.2\n"
    "03Hou5JP0eLuwVpgtUH2fcvPmWfuaLyY3+R3Lr9ka0LUyTMyRj1Xf708UuJwa2RDE62Hb1kxiuPd/YYOzaeABQ==\n";

// The package as a file, in a folder removed when the run ends.
class Package {
public:
    Package() {
        std::string pattern = (fs::temp_directory_path() / "vornelok-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        dir_ = pattern;
        std::ofstream(dir_ / "package", std::ios::binary) << kPackage;
    }
    ~Package() {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    Package(const Package&) = delete;
    Package& operator=(const Package&) = delete;

    fs::path file() const { return dir_ / "package"; }

private:
    fs::path dir_;
};

const fs::path& package() {
    static Package made;
    static const fs::path file = made.file();
    return file;
}

template <class T>
void check_refusal(const vornelok::Result<T>& read) {
    if (!read && read.error().empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    check_refusal(minisign::public_key(input));
    check_refusal(minisign::signature_of(input));

    auto as_signature = minisign::verify(package(), input, kKey);
    check_refusal(as_signature);
    if (as_signature && *as_signature != kComment) std::abort();

    auto as_key = minisign::verify(package(), kSignature, input);
    check_refusal(as_key);
    if (as_key && minisign::public_key(input)->key != minisign::public_key(kKey)->key) std::abort();
    return 0;
}
