/*
 * Splits an absolute address into scheme, host and path by cutting views of the text, and tests
 * the result against an expected https host. Strings are copied once the host is known to be
 * non-empty.
 */
#include "app/bank/address.hpp"

#include <algorithm>
#include <cctype>

#include "core/text.hpp"

namespace vornelok::bank {
namespace {

bool scheme_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

}  // namespace

Result<Address> parse_address(std::string_view text) {
    auto colon = text.find("://");
    if (colon == std::string_view::npos || colon == 0) return fail("нет схемы: {}", text);
    auto scheme = text.substr(0, colon);
    // The colon == 0 check above guarantees that scheme[0] exists.
    if (!std::ranges::all_of(scheme, scheme_char) || !std::isalpha(static_cast<unsigned char>(scheme[0])))
        return fail("неверная схема: {}", text);
    auto rest = text.substr(colon + 3);
    // The authority ends before '@' is sought, so an '@' in the path or query can't be mistaken
    // for the end of the user part.
    auto authority = rest.substr(0, rest.find_first_of("/?#"));
    auto after = rest.substr(authority.size());
    if (auto at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
    std::string_view host;
    if (authority.starts_with('[')) {
        auto close = authority.find(']');
        if (close == std::string_view::npos) return fail("неверный узел: {}", text);
        // "[::1]:8443" has its ']' at 4, giving "::1".
        host = authority.substr(1, close - 1);
    } else {
        host = authority.substr(0, authority.find(':'));
    }
    if (host.empty()) return fail("нет узла: {}", text);
    return Address{text::lower(scheme), std::string(host), std::string(after.substr(0, after.find_first_of("?#")))};
}

bool on_host(const Address& address, std::string_view host) { return address.scheme == "https" && address.host == host; }

}  // namespace vornelok::bank
