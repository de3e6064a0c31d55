// The state of a bank window as its page address shows it, and the session watcher's rules:
// a window reads as ready only on an https page of the bank's host under its path; the watcher
// reports a login at once but a ready state only after three ready readings in a row, so a
// window passing through the bank's pages on its way in does not flicker.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/bank/bank.hpp"
#include "app/bank/window.hpp"
#include "core/result.hpp"

namespace vornelok::bank::session {

enum class State { closed, login, ready };

std::string_view text(State state);  // "closed", "login", "ready"

// The state of an open window whose page has this address (an address that cannot be read: login).
State classify(const Result<std::string>& address, const Bank& bank);

// The state of the bank's window now.
State state(Windows& windows, const Bank& bank);

// The payload of the event "bank-state": {"id", "state"}.
nlohmann::ordered_json changed(const Bank& bank, State state);

inline constexpr std::string_view kEvent = "bank-state";

// The watcher's memory between readings.
class Watcher {
public:
    // Takes one reading; answers the state to report now, or none. A reported ready hides the bank
    // window and focuses the main one, a reported login shows and focuses the bank window; a
    // closed reading is always reported and ends the watcher.
    std::optional<State> read(State reading);

private:
    State reported_ = State::login;
    int ready_in_row_ = 0;
};

inline constexpr int kReadyReadings = 3;

}  // namespace vornelok::bank::session
