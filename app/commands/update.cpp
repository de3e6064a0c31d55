/*
 * Answers whether a newer release exists, and installs it on request. Both commands settle the
 * updater configuration first; the install then checks again by itself, downloads with progress
 * events and restarts. Each stage words its own failure, so the user can tell an update that was
 * not installed from one that only failed to restart.
 */
#include "app/commands/update.hpp"

#include <mutex>

#include <fmt/format.h>

#include "core/sys/update.hpp"

namespace vornelok::commands::update {
namespace {

Result<sys::update::Config> updater(const state::AppState& state) {
    if (state.options().updater) return *state.options().updater;
    return sys::update::configured();
}

// Unlike `update_check`, which answers null, an install with nothing newer to fetch is an error.
Result<sys::update::Release> newer_release(const sys::update::Config& config) {
    auto release = sys::update::check(config);
    if (!release) return fail("обновления не проверены: {}", release.error());
    if (!*release) return fail("новой версии нет");
    return std::move(**release);
}

}  // namespace

Json to_json(const UpdateInfo& info) { return Json{{"version", info.version}, {"notes", info.notes}}; }

Json to_json(const Progress& progress) {
    return Json{{"downloaded", progress.downloaded}, {"total", progress.total}};
}

std::optional<Progress> Meter::take(std::uint64_t length, std::optional<std::uint64_t> total) {
    downloaded_ += length;
    // The product is taken in 128 bits because bytes times 100 can overflow 64. For example,
    // 300,000 of 1,000,000 bytes is step 30; without a usable total it is 300,000 / 262,144, step
    // 1.
    std::uint64_t step = total && *total != 0
                             ? static_cast<std::uint64_t>(static_cast<unsigned __int128>(downloaded_) * 100 / *total)
                             : downloaded_ / kStepBytes;
    // `last_` starts at the largest 64-bit value, so even step 0 differs from it and is sent.
    if (step == last_) return std::nullopt;
    last_ = step;
    return Progress{downloaded_, total};
}

Result<Json> update_check(state::AppState& state) {
    auto config = TRY(updater(state));
    auto release = sys::update::check(config);
    if (!release) return fail("обновления не проверены: {}", release.error());
    if (!*release) return Json(nullptr);
    return to_json(UpdateInfo{(*release)->version, (*release)->notes});
}

Result<Json> update_install(state::AppState& state) {
    // A second install is turned away at once instead of waiting; the lock is held through the
    // restart.
    std::unique_lock running(state.update_lock(), std::try_to_lock);
    if (!running) return fail("обновление не установлено: уже устанавливается");
    auto config = TRY(updater(state));
    auto release = TRY(newer_release(config));
    Meter meter;
    auto installed = sys::update::install(config, release, [&](std::uint64_t length, std::optional<std::uint64_t> total) {
        if (auto progress = meter.take(length, total)) state.emit("update-progress", to_json(*progress));
    });
    if (!installed) return fail("обновление не установлено: {}", installed.error());
    // The new version is in place; only its start failed, so the next start of the program runs it.
    auto restarted = state.options().restart(sys::update::current_program(config));
    if (!restarted) return fail("обновление установлено, но Ворнелок не перезапустился: {}", restarted.error());
    return Json(nullptr);
}

}  // namespace vornelok::commands::update
