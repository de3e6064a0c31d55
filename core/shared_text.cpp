/*
 * Builds texts that hold the owner of their bytes, and numbers texts through two maps, one by
 * address and length, one by bytes.
 */
#include "core/shared_text.hpp"

#include <utility>

namespace vornelok {

SharedText::SharedText(std::string text) {
    if (text.empty()) return;
    auto owned = std::make_shared<const std::string>(std::move(text));
    // The view must be of the heap string: the parameter dies here, while moving the pointer below
    // leaves the bytes in place.
    text_ = *owned;
    owner_ = std::move(owned);
}

SharedText::SharedText(std::string_view text, std::shared_ptr<const void> owner)
    : text_(text), owner_(std::move(owner)) {}

std::optional<std::string> plain(const std::optional<SharedText>& text) {
    if (!text) return std::nullopt;
    return std::string(*text);
}

std::pair<std::size_t, bool> TextIndex::add(std::string_view text) {
    auto [place, new_place] = by_place_.try_emplace({text.data(), text.size()});
    if (!new_place) return {place->second, false};
    auto [content, added] = by_content_.try_emplace(text, by_content_.size());
    // A new place starts at 0 and takes its content's number here, so equal bytes at two addresses
    // share one.
    place->second = content->second;
    return {content->second, added};
}

std::optional<std::size_t> TextIndex::find(std::string_view text) const {
    if (auto place = by_place_.find({text.data(), text.size()}); place != by_place_.end()) return place->second;
    if (auto content = by_content_.find(text); content != by_content_.end()) return content->second;
    return std::nullopt;
}

}  // namespace vornelok
