// Test support: a bank window without a window. The page answers each evaluation from a queue
// of scripted answers (a JSON text, silence, or a refusal) and shows whatever address the test
// sets; the clock moves only when the runner sleeps or waits out a timeout, so deadlines of
// minutes pass at once.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/bank/window.hpp"

namespace vornelok::testing {

class FakeClock final : public bank::Clock {
public:
    time_point now() override { return now_; }
    void sleep(std::chrono::milliseconds pause) override { now_ += pause; }
    void advance(std::chrono::milliseconds by) { now_ += by; }
    // Time passed since the clock was made.
    std::chrono::milliseconds elapsed() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(now_ - time_point{});
    }

private:
    time_point now_{};
};

using Evaluated = Result<std::optional<std::string>>;

// No answer within the timeout.
inline const Evaluated kSilent = std::optional<std::string>();

class ScriptedPage final : public bank::Page {
public:
    explicit ScriptedPage(FakeClock& clock, std::string address) : clock_(clock), address_(std::move(address)) {}

    Evaluated evaluate(const std::string& script, std::chrono::seconds timeout) override {
        scripts.push_back(script);
        moments.push_back(clock_.elapsed());
        if (on_evaluate) on_evaluate(scripts.size());
        Evaluated answer = std::optional<std::string>("null");
        if (!answers.empty()) {
            answer = std::move(answers.front());
            answers.pop_front();
        }
        if (answer && !*answer) clock_.advance(timeout);
        return answer;
    }

    Result<std::string> address() override {
        if (!address_) return fail("адрес страницы не прочитан");
        return *address_;
    }

    void show(std::optional<std::string> address) { address_ = std::move(address); }

    // Queues JSON answers.
    void answer(std::initializer_list<std::string> texts) {
        for (const auto& text : texts) answers.push_back(std::optional<std::string>(text));
    }

    std::deque<Evaluated> answers;                   // taken one per evaluation; then "null"
    std::vector<std::string> scripts;                // every evaluated text, in order
    std::vector<std::chrono::milliseconds> moments;  // when each was evaluated
    std::function<void(std::size_t)> on_evaluate;    // before the nth evaluation is answered

private:
    FakeClock& clock_;
    std::optional<std::string> address_;
};

// The bank windows of a test: one scripted page per open bank window.
class FakeWindows final : public bank::Windows {
public:
    Result<bool> open(const bank::Bank& bank) override {
        opened.push_back(std::string(bank.id));
        if (page_) return false;
        page_ = std::make_shared<ScriptedPage>(clock_, bank.url);
        return true;
    }
    void close(const bank::Bank&) override { page_.reset(); }
    void watch(const bank::Bank& bank) override { watched.push_back(std::string(bank.id)); }
    std::shared_ptr<bank::Page> page(const bank::Bank&) override { return page_; }
    bank::Clock& clock() override { return clock_; }

    ScriptedPage& scripted() { return *page_; }

    std::vector<std::string> opened, watched;

private:
    FakeClock clock_;
    std::shared_ptr<ScriptedPage> page_;
};

}  // namespace vornelok::testing
