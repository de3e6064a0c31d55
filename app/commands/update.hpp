// The commands "update_check" and "update_install" over the updater of core/sys/update: the check
// answers the newer version with its notes, the install reports its download as "update-progress"
// events, installs and hands over to the restart of the state.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "app/commands/reply.hpp"
#include "app/state.hpp"
#include "core/result.hpp"

namespace vornelok::commands::update {

struct UpdateInfo {
    std::string version;
    std::optional<std::string> notes;
};

struct Progress {
    std::uint64_t downloaded = 0;
    std::optional<std::uint64_t> total;  // absent when the server announced no length
};

Json to_json(const UpdateInfo& info);
Json to_json(const Progress& progress);

// Turns downloaded pieces into progress events: one whenever the step changes, the step being the
// whole percent when a length is announced and not 0, else one per 256 KiB. The first piece always
// sends one.
class Meter {
public:
    std::optional<Progress> take(std::uint64_t length, std::optional<std::uint64_t> total);

private:
    std::uint64_t downloaded_ = 0;
    std::uint64_t last_ = std::numeric_limits<std::uint64_t>::max();
};

inline constexpr std::uint64_t kStepBytes = 262'144;

// UpdateInfo, or null when nothing newer is announced.
Result<Json> update_check(state::AppState& state);

// Answers only when the restart returns (a test's seam); otherwise the program restarts.
Result<Json> update_install(state::AppState& state);

}  // namespace vornelok::commands::update
