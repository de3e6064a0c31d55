// A test program checks its own memory for leaks when it ends; the many short programs it starts
// (mostly `vrk` calls) skip that check unless a test asks for it (core/testing/child_leaks.hpp):
// the scan costs a sanitized process a tenth of a second or more, and the code those calls run
// is checked in process by the unit tests. The sanitizer read this process's options before any
// constructor ran, so only the children see the change.
#include <cstdlib>
#include <string>

namespace {

const bool children_skip_leak_checks = [] {
    const char* options = std::getenv("ASAN_OPTIONS");
    std::string value = options && *options ? std::string(options) + ":detect_leaks=0" : "detect_leaks=0";
    return ::setenv("ASAN_OPTIONS", value.c_str(), 1) == 0;
}();

}  // namespace
