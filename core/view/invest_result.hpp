// Result replies of the investments screen: the portfolio structure groups with their shares,
// and the structure's warnings passed on as they are.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/date.hpp"
#include "core/invest/analytics/structure.hpp"
#include "core/result.hpp"
#include "core/view/json.hpp"

namespace vornelok::view::invest_result {

struct ShareView {
    std::string label;
    std::string value;
    double share = 0;
};

struct GroupView {
    std::string title;
    bool bonds = false;
    std::vector<ShareView> items;
};

struct StructureView {
    std::vector<GroupView> groups;  // only groups with at least one share
    std::vector<std::string> warnings;
};

Result<StructureView> structure(const std::vector<vornelok::invest::analytics::structure::Item>& items, Date today);

void to_json(Json& out, const ShareView& v);
void to_json(Json& out, const GroupView& v);

}  // namespace vornelok::view::invest_result
