/*
 * Builds the table of supported banks and looks records up by id. The table is filled once, during
 * static initialisation, from the build's host and, in a development build, the environment.
 * Lookups hand out pointers into it, which stay valid while the program runs.
 */
#include "app/bank/bank.hpp"

#include <algorithm>
#include <cstdlib>

#include "app/bank/scripts.hpp"
#include "core/text.hpp"

#ifndef VORNELOK_BANK_HOST
#error "VORNELOK_BANK_HOST names the bank's internet-bank host (a build setting)"
#endif

namespace vornelok::bank {
namespace {

constexpr std::string_view kStore = "vornelok.t-bank.";
// The store name serves as a 16-byte identifier, so a changed name of another length must stop the
// build.
static_assert(kStore.size() == 16);

// The origin of the internet bank: the build's host, or in a development build the
// VORNELOK_BANK_ORIGIN of a test ("127.0.0.1:8443"); the host compared is the part before a port.
struct Origin {
    std::string host;
    std::string authority;
};

Origin origin() {
    Origin found{VORNELOK_BANK_HOST, VORNELOK_BANK_HOST};
#ifdef VORNELOK_DEV
    if (const char* test = std::getenv("VORNELOK_BANK_ORIGIN"); test != nullptr && *test != '\0') {
        std::string_view authority = test;
        found.authority = std::string(authority);
        found.host = std::string(authority.substr(0, authority.rfind(':')));
    }
#endif
    return found;
}

Bank t_bank() {
    auto at = origin();
    return Bank{
        .id = "t-bank",
        .title = "Т-Банк",
        .url = "https://" + at.authority + "/mybank/",
        .host = at.host,
        .path = "/mybank",
        .statement_script = scripts::statement,
        .accounts_script = scripts::accounts,
        .store = kStore,
    };
}

}  // namespace

const std::array<Bank, 1> BANKS{t_bank()};

Result<const Bank*> find(std::string_view id) {
    auto found = std::ranges::find(BANKS, id, &Bank::id);
    // The id comes from the caller, so it is escaped before it enters the message.
    if (found == BANKS.end()) return fail("банк {} не поддерживается", text::escape(id));
    return &*found;
}

std::optional<std::filesystem::path> trusted_certificate() {
#ifdef VORNELOK_DEV
    if (const char* file = std::getenv("VORNELOK_BANK_CERT"); file != nullptr && *file != '\0') return file;
#endif
    return std::nullopt;
}

}  // namespace vornelok::bank
