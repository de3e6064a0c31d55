// How answers are written for the interface: records become JSON objects with their fields in
// declaration order (`Json` keeps insertion order), and an absent optional value is written as
// null, never left out; the text is always valid UTF-8. nlohmann 3.11 has no `std::optional` support of its own; the serializer
// below gives it one, so a record's `to_json` can list optional fields like any other.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace vornelok::commands {

using Json = nlohmann::ordered_json;

// The one writer of answers: compact JSON text in which bytes of a text that are not UTF-8 (a
// stored text an outside agent wrote, a file name) become U+FFFD, so writing never fails.
inline std::string json_text(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// An answer's text written without a tree, byte for byte what `json_text` writes for the same
// value: for a reply that repeats a long text row after row, whose tree would hold it once per row.
struct WrittenJson {
    explicit WrittenJson(std::string written) : text(std::move(written)) {}
    std::string text;
};

}  // namespace vornelok::commands

namespace nlohmann {

template <class T>
struct adl_serializer<std::optional<T>> {
    template <class BasicJson>
    static void to_json(BasicJson& json, const std::optional<T>& value) {
        if (value) {
            json = *value;
        } else {
            json = nullptr;
        }
    }
};

}  // namespace nlohmann
