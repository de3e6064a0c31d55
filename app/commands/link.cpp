#include "app/commands/link.hpp"

#include "core/sys/open_url.hpp"
#include "core/text.hpp"

namespace vornelok::commands::link {
namespace {

// The broker's page where the user makes an API token.
constexpr std::string_view kTinvestTokens = "https://www.tbank.ru/invest/settings/api/";

}  // namespace

Status open_link(const state::AppState& state, std::string_view key) {
    if (key != "tinvest_tokens") return fail("неизвестная ссылка: {}", text::escape(key));
    auto exit = state.options().run(sys::open_url(kTinvestTokens));
    if (!exit) return fail("браузер не открылся: {}", exit.error());
    if (!exit->success()) return fail("браузер не открылся: {}", kTinvestTokens);
    return {};
}

}  // namespace vornelok::commands::link
