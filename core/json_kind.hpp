// How a reader of JSON arguments names the kind of value it got instead of the one it wanted
// ("invalid type: integer, expected a string"): the same words for every reader, and never the
// value itself, which may be a secret.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

namespace vornelok {

inline std::string_view json_kind(const nlohmann::json& value) {
    switch (value.type()) {
        case nlohmann::json::value_t::null: return "null";
        case nlohmann::json::value_t::boolean: return "boolean";
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned: return "integer";
        case nlohmann::json::value_t::number_float: return "floating point";
        case nlohmann::json::value_t::string: return "string";
        case nlohmann::json::value_t::array: return "sequence";
        case nlohmann::json::value_t::object: return "map";
        default: return "value";
    }
}

}  // namespace vornelok
