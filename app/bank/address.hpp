// The parts of a web address the bank window is judged by: scheme, host and path. Only absolute
// addresses with an authority ("https://host:port/path?query") are read; the scheme is compared
// in lower case, the host exactly as written.
#pragma once

#include <string>
#include <string_view>

#include "core/result.hpp"

namespace vornelok::bank {

struct Address {
    std::string scheme;  // lower case
    std::string host;    // without user, port or IPv6 brackets
    std::string path;    // without query and fragment; "" when the address has none
};

Result<Address> parse_address(std::string_view text);

// An https address on exactly `host`.
bool on_host(const Address& address, std::string_view host);

}  // namespace vornelok::bank
