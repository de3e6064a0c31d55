/*
 * Creates files under names that must be free. `place_new` tries a hard link first and falls back
 * to reading the source whole into memory and passing it to `write_new`. Both leave the test for a
 * free name to the kernel, so another process cannot slip in between a check and the creation.
 */
#include "core/sys/file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace vornelok::sys {

namespace fs = std::filesystem;

namespace {

// Owns one descriptor and closes it on every return path; `release` gives it up, leaving -1 so
// that the destructor does nothing.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    int release() { return std::exchange(fd, -1); }
};

Status write_all(int fd, std::span<const unsigned char> bytes) {
    while (!bytes.empty()) {
        ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0) return fail(std::strerror(errno));
        // A write may take only part of the bytes; the loop goes on with the rest.
        bytes = bytes.subspan(static_cast<std::size_t>(wrote));
    }
    return {};
}

Result<std::vector<unsigned char>> read_all(const fs::path& file) {
    Fd in{::open(file.c_str(), O_RDONLY | O_CLOEXEC)};
    if (in.fd < 0) return fail(std::strerror(errno));
    std::vector<unsigned char> bytes;
    unsigned char chunk[1 << 16];
    for (;;) {
        ssize_t got = ::read(in.fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return fail(std::strerror(errno));
        if (got == 0) return bytes;
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
}

}  // namespace

Result<bool> write_new(const fs::path& target, std::span<const unsigned char> bytes) {
    Fd out{::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666)};
    if (out.fd < 0 && errno == EEXIST) return false;
    if (out.fd < 0) return fail(std::strerror(errno));
    Status written = write_all(out.fd, bytes);
    // Closed by hand because some file systems report a failed write only here. Releasing first
    // keeps the destructor from closing the same number twice.
    if (written && ::close(out.release()) != 0) written = fail(std::strerror(errno));
    if (!written) {
        // Only the file created above is removed: the name was free before.
        ::unlink(target.c_str());
        return std::unexpected(written.error());
    }
    return true;
}

Result<bool> place_new(const fs::path& file, const fs::path& target) {
    if (::link(file.c_str(), target.c_str()) == 0) return true;
    if (errno == EEXIST) return false;
    // Only these errors mean that a link is impossible here and a copy may work; others are
    // reported as they are.
    if (errno != EXDEV && errno != EPERM && errno != EOPNOTSUPP) return fail(std::strerror(errno));
    auto bytes = TRY(read_all(file));
    return write_new(target, bytes);
}

}  // namespace vornelok::sys
