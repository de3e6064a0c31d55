// The desktop's bank windows: one GTK window per web bank, labelled "bank-{id}", showing the
// bank's own site in a WebKit view with a web context of its own, whose cookies and site data
// persist in owner-only folders of the data directory named by the bank's `store`. The bank
// window never gets the interface's bridge: no "vrk" scheme, no message handler, no events.
// Every request from a command's thread is done on the main thread, whose loop owns the windows;
// the caller waits for the answer (never on the main thread itself).
#pragma once

#include <memory>

#include "app/bank/window.hpp"
#include "app/state.hpp"

namespace vornelok::platform {

// The bank windows of the running program; the watcher's events go through `emit`.
std::shared_ptr<bank::Windows> bank_windows(state::Emit emit);

}  // namespace vornelok::platform
