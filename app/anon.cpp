#include "app/anon.hpp"

#include <cstdlib>
#include <string_view>

namespace vornelok::anon {

bool enabled() {
    const char* value = std::getenv("VORNELOK_ANON");
    return value != nullptr && std::string_view(value) == "1";
}

}  // namespace vornelok::anon
