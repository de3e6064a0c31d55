// Payout sources: parties whose incoming payments (a salary, typically) are spread over pay
// periods, with their usual payout days of the month.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vornelok::budget::payouts {

struct Source {
    std::string label;
    std::vector<std::uint8_t> days;  // 1..31, ascending, without repeats; may be empty
};

}  // namespace vornelok::budget::payouts
