#include "core/view/invest_result.hpp"

#include "core/view.hpp"

namespace vornelok::view::invest_result {

Result<StructureView> structure(const std::vector<invest::analytics::structure::Item>& items, Date today) {
    auto s = TRY(invest::analytics::structure::structure(items, today));
    StructureView out{{}, std::move(s.warnings)};
    for (const auto& group : s.groups) {
        if (group.shares.empty()) continue;
        GroupView view{group.title, group.bonds, {}};
        for (const auto& share : group.shares) view.items.push_back(ShareView{share.label, money(share.value), share.share});
        out.groups.push_back(std::move(view));
    }
    return out;
}

void to_json(Json& out, const ShareView& v) { out = {{"label", v.label}, {"value", v.value}, {"share", v.share}}; }

void to_json(Json& out, const GroupView& v) { out = {{"title", v.title}, {"bonds", v.bonds}, {"items", v.items}}; }

}  // namespace vornelok::view::invest_result
