// How view replies become JSON: ordered objects, so that fields go out in the order the record
// declares them, and JSON null for an absent optional value.
#pragma once

#include <optional>

#include <nlohmann/json.hpp>

namespace vornelok::view {

using Json = nlohmann::ordered_json;

template <class T>
Json nullable(const std::optional<T>& value) {
    if (!value) return nullptr;
    return Json(*value);
}

}  // namespace vornelok::view
