// An immutable text shared by reference: a copy costs a reference count, never the bytes, so a
// category name of any length is held once however many operations carry it. Two values that
// show the same bytes at the same address are equal without reading them, which keeps every
// comparison of an operation's category with its category's own name constant in time.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace vornelok {

class SharedText {
public:
    SharedText() = default;
    // One heap copy of the text, shared by every copy of this value; implicit, as it stands where
    // a plain string stood.
    SharedText(std::string text);
    SharedText(const char* text) : SharedText(std::string(text)) {}
    // A view into memory that `owner` keeps alive (a part of a larger shared block); with no
    // owner, a view of a literal.
    SharedText(std::string_view text, std::shared_ptr<const void> owner);

    std::string_view view() const { return text_; }
    operator std::string_view() const { return text_; }
    const char* data() const { return text_.data(); }
    std::size_t size() const { return text_.size(); }
    bool empty() const { return text_.empty(); }
    void clear() { *this = SharedText(); }

    // The same address and length answer at once; otherwise the bytes are compared.
    friend bool operator==(const SharedText& a, std::string_view b) {
        return a.text_.size() == b.size() && (a.text_.data() == b.data() || a.text_ == b);
    }

private:
    std::string_view text_;
    std::shared_ptr<const void> owner_;
};

// A plain copy of an optional text, for a reply.
std::optional<std::string> plain(const std::optional<SharedText>& text);

// Numbers distinct texts in first-met order, finding a text by its address before its bytes: a
// text that many values share (a category's name, a party's label) is hashed once, not once per
// value. The texts must outlive the index.
class TextIndex {
public:
    // The text's number, and whether it was met for the first time.
    std::pair<std::size_t, bool> add(std::string_view text);
    std::optional<std::size_t> find(std::string_view text) const;
    std::size_t size() const { return by_content_.size(); }

private:
    using Place = std::pair<const char*, std::size_t>;
    struct PlaceHash {
        std::size_t operator()(const Place& place) const {
            return std::hash<const char*>{}(place.first) ^ (place.second * 0x9E3779B97F4A7C15ULL);
        }
    };

    std::unordered_map<Place, std::size_t, PlaceHash> by_place_;
    std::unordered_map<std::string_view, std::size_t> by_content_;
};

}  // namespace vornelok
