/*
 * Runs an outside program once per call and judges it by exit status and error text. The three
 * operations share one argument builder and one runner, so they address the same item and word a
 * failed start alike. Nothing is cached between calls.
 */
#include "core/invest/keychain.hpp"

#include <vector>

#include "core/sys/process.hpp"
#include "core/text.hpp"

namespace vornelok::invest::token::keychain {
namespace {

// Service and account together find the item; changing either leaves a token stored earlier out of
// reach.
constexpr std::string_view kService = "app.vornelok.desktop.tinvest";
constexpr std::string_view kAccount = "token";
constexpr std::string_view kLabel = "--label=Ворнелок: T-Invest API";

// secret-tool answers status 1 with nothing on standard error when no item matches; real
// failures (no D-Bus session) say "secret-tool: …".
constexpr int kNoItem = 1;

std::vector<std::string> args(std::string_view verb) {
    std::vector<std::string> list{std::string(verb)};
    // The label goes only with store, right after the verb; lookup and clear match by the pairs
    // below.
    if (verb == "store") list.emplace_back(kLabel);
    for (std::string_view part : {std::string_view("service"), kService, std::string_view("account"), kAccount})
        list.emplace_back(part);
    return list;
}

Result<sys::Output> run(const Program& program, std::string_view verb, std::optional<std::string_view> input) {
    auto done = sys::attempt({program.path, args(verb)}, input);
    if (!done && !done.error().started) return fail("Связка ключей: secret-tool не запустился: {}", done.error().text);
    if (!done) return fail("Связка ключей: {}", done.error().text);
    return std::move(*done);
}

std::string err_text(const sys::Output& out) { return std::string(text::trim(text::lossy(out.err))); }

bool no_item(const sys::Output& out) { return out.exit.code == kNoItem && err_text(out).empty(); }

}  // namespace

Result<std::optional<std::string>> get(const Program& program) {
    sys::Output out = TRY(run(program, "lookup", std::nullopt));
    // Must precede the success test, since a missing item also ends with status 1 and would read
    // as a failure.
    if (no_item(out)) return std::nullopt;
    if (!out.exit.success()) return fail("Связка ключей: {}", err_text(out));
    std::string secret(text::trim(text::lossy(out.out)));
    if (secret.empty()) return std::nullopt;
    return secret;
}

Status set(std::string_view token, const Program& program) {
    sys::Output out = TRY(run(program, "store", token));
    // Any text on standard error counts as failure here, even with exit status 0.
    if (!out.exit.success() || !err_text(out).empty())
        return fail("Связка ключей: токен не сохранён: {}", err_text(out));
    return {};
}

Status remove(const Program& program) {
    sys::Output out = TRY(run(program, "clear", std::nullopt));
    if (out.exit.success() || no_item(out)) return {};
    return fail("Связка ключей: {}", err_text(out));
}

}  // namespace vornelok::invest::token::keychain
