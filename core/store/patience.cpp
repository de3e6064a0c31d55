/*
 * Shares one allowance of waiting time among the connections and locks of a thread. The outermost
 * `Scope` installs a budget in a thread-local pointer, `current` hands it out, and `wait` charges
 * it with the time its sleep reports.
 */
#include "core/store/patience.hpp"

#include <algorithm>
#include <array>
#include <thread>
#include <utility>

namespace vornelok::store::patience {

namespace {

// SQLite's own schedule: quick retries first, for locks held a moment, then a tenth of a second.
constexpr std::array<Milliseconds, 12> kStretches{
    Milliseconds(1),  Milliseconds(2),  Milliseconds(5),  Milliseconds(10), Milliseconds(15), Milliseconds(20),
    Milliseconds(25), Milliseconds(25), Milliseconds(25), Milliseconds(50), Milliseconds(50), Milliseconds(100)};

thread_local std::shared_ptr<Budget> scoped;

}  // namespace

// Rounds up, so 1.2 ms is charged as 2 ms and short sleeps are not undercounted.
Milliseconds sleep(Milliseconds stretch) {
    auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(stretch);
    return std::chrono::ceil<Milliseconds>(std::chrono::steady_clock::now() - start);
}

// The last stretch is cut to what is left: with 30 ms remaining, try 11 asks for 30 ms, not 100. A
// sleep that overruns can take `left_` below zero, hence `<=`.
bool Budget::wait(int tries) {
    if (left_ <= Milliseconds::zero()) return false;
    std::size_t at = std::min<std::size_t>(static_cast<std::size_t>(std::max(tries, 0)), kStretches.size() - 1);
    left_ -= sleep_(std::min(kStretches[at], left_));
    return true;
}

std::shared_ptr<Budget> current() { return scoped ? scoped : std::make_shared<Budget>(); }

Scope::Scope(std::shared_ptr<Budget> budget) : outermost_(scoped == nullptr) {
    if (outermost_) scoped = std::move(budget);
}

Scope::~Scope() {
    if (outermost_) scoped.reset();
}

}  // namespace vornelok::store::patience
