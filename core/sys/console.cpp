/*
 * Writes text to the standard streams and flushes at once, so a failure held back by buffering is
 * still seen by `to_stdout`.
 */
#include "core/sys/console.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vornelok::sys {

Status to_stdout(std::string_view text) {
    // Cleared so that an older error is not reported; EIO stands in when the stream sets none.
    errno = 0;
    bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    if (std::fflush(stdout) != 0 || !written) return fail(std::strerror(errno != 0 ? errno : EIO));
    return {};
}

void to_stderr(std::string_view text) noexcept {
    (void)std::fwrite(text.data(), 1, text.size(), stderr);
    (void)std::fflush(stderr);
}

}  // namespace vornelok::sys
