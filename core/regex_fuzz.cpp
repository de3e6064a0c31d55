// User patterns ("re:" aliases and rules) are arbitrary text: compiling and running any of them
// on any subject must end, never crash, and keep every match inside the subject.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/regex.hpp"

using namespace vornelok;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    // The first line is the pattern, the rest the subject.
    auto cut = input.find('\n');
    std::string_view pattern = input.substr(0, cut);
    std::string_view subject = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);
    auto re = Regex::compile(pattern, {.caseless = size % 2 == 0});
    if (!re) return 0;
    std::size_t last = 0;
    for (const Match& m : re->find_all(subject)) {
        if (m.begin < last || m.end < m.begin || m.end > subject.size()) std::abort();
        last = m.end;
    }
    for (const Captures& caps : re->captures_all(subject))
        for (std::size_t i = 0; i < caps.size(); ++i)
            if (auto g = caps.group(i); g && g->end > subject.size()) std::abort();
    (void)re->replace_all(subject, "$1");
    return 0;
}
