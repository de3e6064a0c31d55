/*
 * Gathers what the about page shows and turns it into JSON. `about` reads the version, the data
 * folder, HOME and the start-up options into one `About`, and `to_json` writes that out with one
 * object for each bank. `previous` filters a version marker's text on its own; `about` takes the
 * previous version as the start-up options hold it.
 */
#include "app/commands/about.hpp"

#include <array>
#include <cstdlib>

#include "core/paths.hpp"
#include "core/sys/update.hpp"
#include "core/version.hpp"

namespace vornelok::commands::about {
namespace {

// This table is the about page's own: `id` is the parsers' bank code, but names and documents
// are written for the user ("Freedom Bank KZ" where the parsers say "Freedom").
constexpr std::array<BankDoc, 9> kBanks{{
    {"t-bank", "Т-Банк", "«Справка о движении средств» по счёту"},
    {"alfa", "Альфа-Банк", "«Выписка по счёту»"},
    {"dom-rf", "ДОМ.РФ", "«Выписка по счёту», отдельно по каждому договору"},
    {"yandex", "Яндекс Банк", "«Выписка по договору»"},
    {"ozon", "Озон Банк", "«Справка о движении средств»"},
    {"rshb", "РСХБ", "«Выписка по карточному счёту»"},
    {"cifra", "Цифра банк", "«Выписка по лицевому счёту»"},
    {"sber", "Сбербанк", "«Выписка по счёту дебетовой карты» в СберБанк Онлайн"},
    {"freedom", "Freedom Bank KZ", "«Выписка по счёту»"},
}};

}  // namespace

std::string shown_dir(std::string_view dir, std::string_view home) {
    while (home.size() > 1 && home.ends_with('/')) home.remove_suffix(1);
    if (home.empty() || home == "/" || !dir.starts_with(home)) return std::string(dir);
    // With HOME `/home/u`, the folder `/home/u2/x` also starts with it, but the next character is
    // `2`, not `/`, so the path stays whole.
    if (dir.size() > home.size() && dir[home.size()] != '/') return std::string(dir);
    return "~" + std::string(dir.substr(home.size()));
}

std::optional<std::string> previous(std::optional<std::string> marker) {
    // An empty marker does not equal the version, so it falls through and comes back empty.
    if (marker == version()) return std::nullopt;
    return marker;
}

About about(const state::AppState& state) {
    // `getenv` gives null when HOME is unset, and a string view cannot be built from null; the
    // empty text used instead leaves the folder unshortened.
    const char* home = std::getenv("HOME");
    const auto& startup = state.options().startup;
    // `banks` is a view of the static table, so it stays valid after the return.
    return About{
        .version = std::string(version()),
        .dev = !sys::update::available(),  // only the released program is built with an updater
        .data_dir = shown_dir(paths::data_dir().string(), home ? home : ""),
        .startup_error = startup.error,
        .previous_version = startup.previous_version,
        .banks = kBanks,
    };
}

Json to_json(const About& about) {
    Json banks = Json::array();
    for (const auto& bank : about.banks) {
        banks.push_back(Json{{"id", bank.id}, {"name", bank.name}, {"document", bank.document}});
    }
    return Json{
        {"version", about.version},
        {"dev", about.dev},
        {"data_dir", about.data_dir},
        {"startup_error", about.startup_error},
        {"previous_version", about.previous_version},
        {"banks", std::move(banks)},
    };
}

}  // namespace vornelok::commands::about
