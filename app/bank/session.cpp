/*
 * Turns a bank window's page address into a state, and a series of states into reports. state()
 * finds the window's page and leaves its address to classify(). Watcher::read() weighs each
 * reading against its last report and its count of ready ones.
 */
#include "app/bank/session.hpp"

#include "app/bank/address.hpp"

namespace vornelok::bank::session {

std::string_view text(State state) {
    switch (state) {
        case State::closed: return "closed";
        case State::login: return "login";
        case State::ready: return "ready";
    }
    return "closed";
}

State classify(const Result<std::string>& address, const Bank& bank) {
    if (!address) return State::login;
    auto parsed = parse_address(*address);
    if (!parsed || !on_host(*parsed, bank.host) || !parsed->path.starts_with(bank.path)) return State::login;
    return State::ready;
}

State state(Windows& windows, const Bank& bank) {
    auto page = windows.page(bank);
    if (!page) return State::closed;
    return classify(page->address(), bank);
}

nlohmann::ordered_json changed(const Bank& bank, State state) {
    return nlohmann::ordered_json{{"id", bank.id}, {"state", text(state)}};
}

std::optional<State> Watcher::read(State reading) {
    if (reading == State::closed) return reading;
    // A login starts the count again: ready, ready, login still needs three more ready readings.
    ready_in_row_ = reading == State::ready ? ready_in_row_ + 1 : 0;
    if (reading == reported_) return std::nullopt;
    // The third ready in a row passes.
    if (reading == State::ready && ready_in_row_ < kReadyReadings) return std::nullopt;
    reported_ = reading;
    return reading;
}

}  // namespace vornelok::bank::session
