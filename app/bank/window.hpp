// What the bank code needs of a bank window, so that the runner, the watcher's rules and the
// commands are the same with the desktop's windows, with none (vrk) and with a scripted fake:
// the page (evaluate an expression, read the address), the windows by bank (open, close,
// watch, find), and a clock for the runner's pauses and deadlines.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "app/bank/bank.hpp"
#include "core/result.hpp"

namespace vornelok::bank {

class Clock {
public:
    using time_point = std::chrono::steady_clock::time_point;
    virtual ~Clock() = default;
    virtual time_point now() = 0;
    virtual void sleep(std::chrono::milliseconds pause) = 0;
};

// The steady clock of the process.
Clock& steady_clock();

// The page shown by one bank window. Any thread but the window's own may call it: the window
// does the work on its thread and the caller waits.
class Page {
public:
    virtual ~Page() = default;
    // Evaluates a JavaScript expression in the page: the JSON text of its value ("null" for a
    // value JSON cannot hold), none when no answer came within `timeout`, or the web view's
    // text when it refused to evaluate.
    virtual Result<std::optional<std::string>> evaluate(const std::string& script, std::chrono::seconds timeout) = 0;
    // The page's current address.
    virtual Result<std::string> address() = 0;
};

// The application's bank windows, at most one per bank, labelled "bank-{id}".
class Windows {
public:
    virtual ~Windows() = default;
    // Brings an existing window forward (false) or creates one on the bank's start page (true).
    virtual Result<bool> open(const Bank& bank) = 0;
    // Destroys the window when there is one; failures are ignored.
    virtual void close(const Bank& bank) = 0;
    // Starts the session watcher of the bank's window.
    virtual void watch(const Bank& bank) = 0;
    // The page of the bank's window; null when there is no window.
    virtual std::shared_ptr<Page> page(const Bank& bank) = 0;
    virtual Clock& clock() { return steady_clock(); }
};

// The windows of a program without any (vrk): every bank is closed and none opens.
Windows& no_windows();

}  // namespace vornelok::bank
