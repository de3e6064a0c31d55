#include "core/sys/workers.hpp"

#include <sched.h>

#include <atomic>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "core/decimal.hpp"

namespace vornelok::sys {
namespace {

std::atomic<NextThread> next_start{NextThread::usual};

// A multiplication past the decimal's range, made by the operator itself.
void overflow() {
    Decimal huge = *Decimal::from_parts(Decimal::Mantissa(1) << 126, 0);
    (void)(huge * huge);
}

}  // namespace

Result<std::jthread> launch(std::function<void()> job, std::function<void(std::exception_ptr)> thrown) {
    bool overflows = false;
    try {
        switch (next_start.exchange(NextThread::usual, std::memory_order_relaxed)) {
            case NextThread::usual: break;
            case NextThread::fails_to_start:
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            case NextThread::overflows: overflows = true; break;
        }
        return std::jthread([job = std::move(job), thrown = std::move(thrown), overflows] {
            try {
                if (overflows) overflow();
                job();
            } catch (...) {
                thrown(std::current_exception());
            }
        });
    } catch (const std::system_error& error) {
        return fail("не удалось запустить поток: {}", error.code().message());
    }
}

namespace {
// Items a thread takes at a time: few enough to share a round evenly, enough that taking them is
// no cost; and a round's sixteenth at most, so that a book's first rounds, the smallest, are shared
// by every thread too (a round of costly patterns would otherwise run on one while the rest wait).
constexpr std::size_t kTaken = 64;
constexpr std::size_t kTakesPerRound = 16;
}  // namespace

void Rounds::open(std::size_t from) {
    std::size_t end = std::max(next_end_(from), from + 1);
    open_start_ = from;
    open_end_ = closed_ ? std::min(end, count_) : end;
    opened_ = true;
    begun_ = false;
    wake_at_.store(open_end_ + 1, std::memory_order_relaxed);
}

void Rounds::publish(std::size_t ready) {
    ready_.store(ready, std::memory_order_release);
    // Short of a wake-up the publisher leaves the lock alone: the threads taking items hold it often
    // and it would wait for them. The mark only grows, so one read stale sends it to the lock for
    // nothing, never past a wake-up.
    if (ready < wake_at_.load(std::memory_order_relaxed)) return;
    std::scoped_lock hold(lock_);
    if (!opened_) open(0);
    if (sure()) turn_.notify_all();
}

void Rounds::close(std::size_t count) {
    std::scoped_lock hold(lock_);
    closed_ = true;
    count_ = count;
    ready_.store(count, std::memory_order_release);
    if (!opened_) open(0);
    open_end_ = std::min(open_end_, count_);
    turn_.notify_all();
}

std::optional<std::pair<std::size_t, std::size_t>> Rounds::take() {
    std::unique_lock hold(lock_);
    auto finished = [&] { return stopped_ || (closed_ && next_ >= count_); };
    turn_.wait(hold, [&] { return finished() || (sure() && next_ < open_end_); });
    if (finished()) return std::nullopt;
    if (!begun_) {
        begun_ = true;
        opening_(open_end_, last());
    }
    std::size_t from = next_;
    std::size_t taken = std::clamp<std::size_t>((open_end_ - open_start_) / kTakesPerRound, 1, kTaken);
    next_ = std::min(from + taken, open_end_);
    return std::pair{from, next_};
}

void Rounds::done(std::size_t items) {
    std::scoped_lock hold(lock_);
    done_ += items;
    if (done_ < open_end_ || last()) return;
    between_(open_end_);
    open(open_end_);
    if (sure()) turn_.notify_all();
}

void Rounds::stop() {
    std::scoped_lock hold(lock_);
    stopped_ = true;
    turn_.notify_all();
}

Status detach(std::function<void()> job, std::function<void(std::string_view)> failed) {
    auto told = [failed = std::move(failed)](std::exception_ptr thrown) {
        try {
            std::rethrow_exception(thrown);
        } catch (const std::exception& error) {
            failed(error.what());
        } catch (...) {
            failed("неизвестное исключение");
        }
    };
    auto started = launch(std::move(job), std::move(told));
    if (!started) return fail(std::move(started.error()));
    started->detach();
    return {};
}

void next_thread(NextThread what) { next_start.store(what, std::memory_order_relaxed); }

std::size_t usable_cores() {
    if (const char* asked = std::getenv("VORNELOK_WORKERS")) {
        std::size_t n = 0;
        auto [end, error] = std::from_chars(asked, asked + std::strlen(asked), n);
        if (error == std::errc() && *end == '\0' && n > 0) return n;
    }
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<std::size_t>(std::max(CPU_COUNT(&set), 1));
#endif
    return std::max<std::size_t>(std::thread::hardware_concurrency(), 1);
}

std::size_t workers_for(std::size_t count, std::size_t least, std::size_t most) {
    return std::clamp<std::size_t>(std::min(usable_cores(), count / std::max<std::size_t>(least, 1)), 1, most);
}

}  // namespace vornelok::sys
