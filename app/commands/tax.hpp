// The tax year command: the personal income tax of one year over the cached book, with today
// taken inside the book lock like every book-backed view.
#pragma once

#include <cstdint>

#include "app/commands/reply.hpp"
#include "app/state.hpp"
#include "core/result.hpp"

namespace vornelok::commands::tax {

Result<Json> tax_year(state::AppState& state, std::int32_t year);

}  // namespace vornelok::commands::tax
