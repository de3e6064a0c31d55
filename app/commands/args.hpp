// The argument object of a command call and the readers of its argument kinds. A call's
// arguments are one JSON object whose top-level keys are the argument names; each kind below
// reads one value and describes a fault without quoting the value (a value may be a secret).
// Byte arrays (a statement file of up to 50 MiB) never become a JSON tree of numbers: the
// parser streams them straight into bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.hpp"

namespace vornelok::commands::args {

// The most bytes one bytes argument holds: a larger file is refused by its command.
inline constexpr std::size_t kMaxBytes = 52'428'800;

struct Bytes {
    std::vector<unsigned char> data;
    bool over_limit = false;  // more elements than the limit; `data` is then empty
};

// One call's arguments: the object without its streamed byte arrays, those arrays (or the
// fault found in one) by key, and the faults the text showed but the tree cannot (a key
// repeated anywhere within an argument) by argument.
struct Object {
    nlohmann::json values = nlohmann::json::object();
    std::map<std::string, Result<Bytes>, std::less<>> bytes;
    std::map<std::string, std::string, std::less<>> faults;
};

// Reads the argument text, which must be one JSON object; the arrays under `byte_keys` at its
// top level are read as bytes, keeping at most `max_bytes` of each.
Result<Object> parse(std::string_view text, std::span<const std::string_view> byte_keys,
                     std::size_t max_bytes = kMaxBytes);

// The argument kinds. Each names the C++ type it gives, reads one JSON value, and writes a value
// back as the JSON that reads as it again.
struct Text {
    using type = std::string;
    static Result<type> read(const nlohmann::json& value);
    static nlohmann::json write(const type& value) { return value; }
};
struct Integer {  // a signed 64-bit integer; 3.0, "3" and 2^63 are refused
    using type = std::int64_t;
    static Result<type> read(const nlohmann::json& value);
    static nlohmann::json write(type value) { return value; }
};
struct Year {  // a signed 32-bit integer
    using type = std::int32_t;
    static Result<type> read(const nlohmann::json& value);
    static nlohmann::json write(type value) { return value; }
};
struct Integers {
    using type = std::vector<std::int64_t>;
    static Result<type> read(const nlohmann::json& value);
    static nlohmann::json write(const type& value) { return value; }
};
struct OptionalText {  // a missing key and null both read as absent
    using type = std::optional<std::string>;
    static constexpr bool optional = true;
    static Result<type> read(const nlohmann::json& value);
    static nlohmann::json write(const type& value) { return value ? nlohmann::json(*value) : nlohmann::json(nullptr); }
};
struct ByteArray {  // integers 0..255; streamed by `parse` when it was told the key
    using type = Bytes;
    static constexpr bool streamed = true;
    static Result<type> read(const nlohmann::json& value);
    static nlohmann::json write(const type& value) { return value.data; }
};
// An object read by its type's own reader, whose fault text becomes the argument's fault, and
// written by its type's own writer.
template <class T, Result<T> (*Reader)(const nlohmann::json&), nlohmann::json (*Writer)(const T&)>
struct Record {
    using type = T;
    static Result<type> read(const nlohmann::json& value) { return Reader(value); }
    static nlohmann::json write(const type& value) { return Writer(value); }
};
// Any JSON object, for commands whose argument type has no reader of its own yet.
Result<nlohmann::json> object(const nlohmann::json& value);
inline nlohmann::json same(const nlohmann::json& value) { return value; }
using AnyObject = Record<nlohmann::json, object, same>;

template <class Kind>
concept Optional = requires { requires Kind::optional; };
template <class Kind>
concept Streamed = requires { requires Kind::streamed; };

// "invalid args `{key}` for command `{command}`: {fault}".
std::string invalid(std::string_view command, std::string_view key, std::string_view fault);

// Reads the argument `key` of `command` as `Kind`, with the call's fault texts.
template <class Kind>
Result<typename Kind::type> read(const Object& args, std::string_view command, std::string_view key) {
    if (auto fault = args.faults.find(key); fault != args.faults.end()) return fail(invalid(command, key, fault->second));
    if constexpr (Streamed<Kind>) {
        if (auto streamed = args.bytes.find(key); streamed != args.bytes.end()) {
            if (!streamed->second) return fail(invalid(command, key, streamed->second.error()));
            return *streamed->second;
        }
    }
    auto found = args.values.find(key);
    if (found == args.values.end() || (Optional<Kind> && found->is_null())) {
        if constexpr (Optional<Kind>) {
            return typename Kind::type{};
        } else {
            return fail(invalid(command, key, fmt::format("command {} missing required key {}", command, key)));
        }
    }
    auto value = Kind::read(*found);
    if (!value) return fail(invalid(command, key, value.error()));
    return value;
}

}  // namespace vornelok::commands::args
