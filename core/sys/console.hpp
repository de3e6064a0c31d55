// The process's own standard streams. An answer on standard output is written whole or reported
// as not written; a message on standard error is written as far as the stream takes it and is
// otherwise lost: a closed or full stream never ends the process.
#pragma once

#include <string_view>

#include "core/result.hpp"

namespace vornelok::sys {

// Writes `text` to standard output and flushes it; the system's error text when not all of it
// reached the stream.
Status to_stdout(std::string_view text);

// Writes `text` to standard error; a failure is dropped, there is nowhere left to report it.
void to_stderr(std::string_view text) noexcept;

}  // namespace vornelok::sys
