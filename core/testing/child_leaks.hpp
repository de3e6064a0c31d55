// Leak checks for the programs a test starts, while a guard lives: by default they skip them (the
// test program itself is always checked). A few broad end-to-end tests take one, so that every
// command path of `vrk` still ends with a leak scan somewhere in the suite.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace vornelok::testing {

class ChildLeakChecks {
public:
    ChildLeakChecks() {
        if (const char* options = std::getenv("ASAN_OPTIONS")) saved_ = options;
        std::string value = saved_ && !saved_->empty() ? *saved_ + ":detect_leaks=1" : "detect_leaks=1";
        ::setenv("ASAN_OPTIONS", value.c_str(), 1);
    }
    ~ChildLeakChecks() {
        if (saved_)
            ::setenv("ASAN_OPTIONS", saved_->c_str(), 1);
        else
            ::unsetenv("ASAN_OPTIONS");
    }
    ChildLeakChecks(const ChildLeakChecks&) = delete;
    ChildLeakChecks& operator=(const ChildLeakChecks&) = delete;

private:
    std::optional<std::string> saved_;
};

}  // namespace vornelok::testing
