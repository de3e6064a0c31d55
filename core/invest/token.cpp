/*
 * Passes reads and removals of the broker token straight to the keychain, and lets a write through
 * only once the trimmed text has a token's form.
 */
#include "core/invest/token.hpp"

#include <algorithm>

#include "core/text.hpp"

namespace vornelok::invest::token {
namespace {

constexpr size_t kMinLength = 20;

bool token_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
}

}  // namespace

Result<std::optional<std::string>> get(const keychain::Program& program) { return keychain::get(program); }

Status set(std::string_view text, const keychain::Program& program) {
    std::string_view token = text::trim(text);
    // Measured after trimming, so surrounding blanks cannot make up the 20 bytes; a non-ASCII
    // letter fails on its first byte.
    if (token.size() < kMinLength || !std::ranges::all_of(token, token_char))
        return fail("это не похоже на токен T-Invest: нужен токен из настроек Т-Инвестиций");
    return keychain::set(token, program);
}

Status remove(const keychain::Program& program) { return keychain::remove(program); }

}  // namespace vornelok::invest::token
