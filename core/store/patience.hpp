// How long a piece of work waits for a database that another connection or program holds: one
// busy timeout in all, however many connections and locks it meets on the way, so that a held
// database costs a command one wait and one refusal, not one per connection. The waits of a
// thread draw on the budget of its `Scope` (a command, a start-up); a connection or lock taken
// outside any scope gets a budget of its own.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace vornelok::store::patience {

using Milliseconds = std::chrono::milliseconds;

inline constexpr Milliseconds kBusyTimeout{15'000};

// Passes one stretch of a wait and answers the time that passed: sleeps in the program (a sleep
// may last longer than asked); a test counts the time instead.
using Sleep = std::function<Milliseconds(Milliseconds)>;

Milliseconds sleep(Milliseconds stretch);

// The time left to wait. Used by one thread at a time: the thread whose work it measures.
class Budget {
public:
    explicit Budget(Milliseconds total = kBusyTimeout, Sleep sleep = patience::sleep)
        : left_(total), sleep_(std::move(sleep)) {}

    // Waits the next stretch of a wait that has already retried `tries` times; false, without
    // waiting, once the budget is spent.
    bool wait(int tries);
    Milliseconds left() const { return left_; }

private:
    Milliseconds left_;
    Sleep sleep_;
};

// The budget for a connection or lock taken now on this thread: its scope's, or a fresh one.
std::shared_ptr<Budget> current();

// While it lives, every wait on this thread draws on one budget: the enclosing scope's when this
// thread is already in one (a command run by a caller that counts its own start-up), else `budget`.
class Scope {
public:
    explicit Scope(std::shared_ptr<Budget> budget = std::make_shared<Budget>());
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    bool outermost_;
};

}  // namespace vornelok::store::patience
