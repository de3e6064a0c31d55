/*
 * Supplies the real clock and a set of windows for programs that have none, where opening fails,
 * closing and watching do nothing, and no page is found.
 */
#include "app/bank/window.hpp"

#include <thread>

namespace vornelok::bank {
namespace {

class Steady final : public Clock {
public:
    time_point now() override { return std::chrono::steady_clock::now(); }
    void sleep(std::chrono::milliseconds pause) override { std::this_thread::sleep_for(pause); }
};

class None final : public Windows {
public:
    Result<bool> open(const Bank&) override { return fail("окно банка не открылось: {}", "у vrk нет окон"); }
    void close(const Bank&) override {}
    void watch(const Bank&) override {}
    std::shared_ptr<Page> page(const Bank&) override { return nullptr; }
};

}  // namespace

// Built on the first call and shared by all callers from then on.
Clock& steady_clock() {
    static Steady clock;
    return clock;
}

Windows& no_windows() {
    static None none;
    return none;
}

}  // namespace vornelok::bank
