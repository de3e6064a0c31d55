/*
 * Turns the text of a command's arguments into an `Object` and reads single values with strict
 * types. `parse` drives `Reader` with the JSON parser's events: ordinary values build a tree,
 * while arrays under the byte keys go to a separate map. If that pass stops at a number too large
 * for a double, `out_of_range_numbers` rewrites the text and a second `Reader` goes over it.
 * Faults inside one argument are stored under its key and do not fail `parse`; broken JSON or a
 * root that is no object does.
 */
#include "app/commands/args.hpp"

#include <algorithm>
#include <limits>

#include "core/json_kind.hpp"
#include "core/text.hpp"

namespace vornelok::commands::args {
namespace {

using json = nlohmann::json;

constexpr std::string_view kByte = "a byte 0..255";

std::string invalid_type(std::string_view kind, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", kind, expected);
}

std::string invalid_value(std::string_view expected) {
    return fmt::format("invalid value: integer, expected {}", expected);
}

Result<std::int64_t> integer_in(const json& value, std::int64_t min, std::int64_t max, std::string_view expected) {
    if (!value.is_number_integer()) return fail(invalid_type(json_kind(value), expected));
    // An unsigned value is compared before the signed read: 2^63 would otherwise become the
    // smallest int64 and pass as an `i64`. The cast needs `max` to be zero or more.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(max))
        return fail(invalid_value(expected));
    auto number = value.get<std::int64_t>();
    if (number < min || number > max) return fail(invalid_value(expected));
    return number;
}

// Builds the argument object from parser events, except the byte arrays of the keys it was
// told, whose elements go straight into bytes as they arrive.
class Reader {
public:
    // The key span and the map are borrowed and must outlive the reader. The map is given for the
    // second pass; without it nulls are not counted.
    Reader(std::span<const std::string_view> byte_keys, std::size_t max_bytes,
           const std::map<std::size_t, std::string>* out_of_range = nullptr)
        : byte_keys_(byte_keys), max_bytes_(max_bytes), out_of_range_(out_of_range) {}

    bool null() {
        if (out_of_range_ != nullptr) {
            // `nulls_` advances on real and substituted nulls alike, to stay in step with the
            // count made over the text. A match faults the byte array being streamed, or else the
            // current argument, whose tree then gets a plain null.
            if (auto number = out_of_range_->find(nulls_++); number != out_of_range_->end()) {
                std::string fault = fmt::format("number out of range: {}", text::escape(number->second));
                if (in_bytes_) return element_fault(std::move(fault));
                faults_.try_emplace(argument_, std::move(fault));
            }
        }
        return value(nullptr, "null");
    }
    bool boolean(bool b) { return value(b, "boolean"); }
    bool number_integer(json::number_integer_t n) {
        // The parser reports non-negative integers as unsigned, so an integer arriving here is
        // negative and cannot be a byte.
        if (in_bytes_) return element_fault(invalid_value(kByte));
        return value(n, "integer");
    }
    bool number_unsigned(json::number_unsigned_t n) {
        if (in_bytes_) return byte(n);
        return value(n, "integer");
    }
    bool number_float(json::number_float_t n, const json::string_t&) { return value(n, "floating point"); }
    bool string(json::string_t& s) { return value(std::move(s), "string"); }
    bool binary(json::binary_t&) { return value(nullptr, "binary"); }

    bool start_object(std::size_t) {
        if (in_bytes_) return nested("map");
        open(json::object());
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) {
        if (in_bytes_) return nested("sequence");
        // An array is streamed only directly under a top-level byte key; the same key deeper down
        // builds a tree. Nothing is pushed on `stack_`, so `in_bytes_` tells the later events
        // where they belong.
        if (stack_.size() == 1 && stack_.back()->is_object() && is_byte_key(key_)) {
            if (root_.contains(key_) || streamed_.contains(key_)) repeated();
            in_bytes_ = true;
            bytes_ = Bytes{};
            fault_.clear();
            return true;
        }
        open(json::array());
        return true;
    }
    bool end_array() { return close(); }
    bool key(json::string_t& k) {
        // Keys of an object inside a byte array are dropped: `key_` must still name the array when
        // `close` stores it.
        if (in_bytes_) return true;
        key_ = std::move(k);
        // Deeper keys leave `argument_` alone, so a fault far inside a value is filed under its
        // top-level argument.
        if (stack_.size() == 1) argument_ = key_;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
        error_ = error.what();
        // The JSON library's id for a number overflow, the one error that makes `parse` try a
        // second pass.
        number_out_of_range_ = error.id == 406;
        return false;
    }

    bool number_out_of_range() const { return number_out_of_range_; }

    Result<Object> finish() && {
        // The error is checked first, because a parse that stopped half way can leave a partly
        // built root behind.
        if (!error_.empty()) return fail(error_);
        if (!root_.is_object()) return fail("the arguments are not a JSON object");
        Object args;
        args.values = std::move(root_);
        args.bytes = std::move(streamed_);
        args.faults = std::move(faults_);
        return args;
    }

private:
    bool is_byte_key(std::string_view key) const { return std::ranges::find(byte_keys_, key) != byte_keys_.end(); }

    template <class V>
    bool value(V&& v, std::string_view kind) {
        if (in_bytes_) return element_fault(invalid_type(kind, kByte));
        place(json(std::forward<V>(v)));
        return true;
    }

    // Returns the address of the stored value so that `open` can push it. The address holds while
    // that container is open, because its parent gains no other element until it closes.
    json* place(json v) {
        if (stack_.empty()) {
            root_ = std::move(v);
            return &root_;
        }
        json& parent = *stack_.back();
        if (parent.is_array()) {
            parent.push_back(std::move(v));
            return &parent.back();
        }
        // A tree keeps only the last of repeated keys, so a repeat is caught here and faults the
        // argument it lies in; a streamed byte array is a key of the top level too.
        if (parent.contains(key_) || (&parent == &root_ && streamed_.contains(key_))) repeated();
        return &(parent[key_] = std::move(v));
    }

    // `try_emplace` keeps the first fault of an argument. For `{"edit":{"a":1,"a":2}}` the fault
    // is filed under `edit` and names `a`.
    void repeated() { faults_.try_emplace(argument_, fmt::format("duplicate field `{}`", key_)); }

    void open(json container) { stack_.push_back(place(std::move(container))); }

    bool close() {
        if (in_bytes_) {
            // Above depth zero the bracket ends a nested element, not the byte array itself.
            if (depth_ > 0) {
                --depth_;
                return true;
            }
            in_bytes_ = false;
            if (fault_.empty()) {
                streamed_.insert_or_assign(key_, std::move(bytes_));
            } else {
                streamed_.insert_or_assign(key_, fail(fault_));
            }
            return true;
        }
        stack_.pop_back();
        return true;
    }

    bool byte(json::number_unsigned_t n) {
        if (depth_ > 0 || !fault_.empty()) return true;
        // The range is checked even past the limit, so a later bad element still turns an
        // oversized array into a fault.
        if (n > 255) return element_fault(invalid_value(kByte));
        if (bytes_.over_limit) return true;
        // With a limit of 3, `[1,2,3,4]` sets the flag when the 4 arrives with three bytes held;
        // an array of exactly 3 is kept.
        if (bytes_.data.size() == max_bytes_) {
            bytes_.over_limit = true;
            bytes_.data = {};
            return true;
        }
        bytes_.data.push_back(static_cast<unsigned char>(n));
        return true;
    }

    bool nested(std::string_view kind) {
        // The fault is recorded before the depth grows, since `element_fault` ignores faults of
        // deeper elements.
        if (depth_ == 0) element_fault(invalid_type(kind, kByte));
        ++depth_;
        return true;
    }

    // The first fault of a byte array is kept; the rest of the array is read and dropped so that
    // the arguments after it still read.
    bool element_fault(std::string fault) {
        if (depth_ == 0 && fault_.empty()) {
            fault_ = std::move(fault);
            bytes_ = Bytes{};
        }
        return true;
    }

    std::span<const std::string_view> byte_keys_;
    std::size_t max_bytes_;
    const std::map<std::size_t, std::string>* out_of_range_;
    std::size_t nulls_ = 0;
    bool number_out_of_range_ = false;
    json root_;
    std::vector<json*> stack_;
    std::string key_;
    std::string argument_;  // the top-level key whose value is being read
    std::map<std::string, std::string, std::less<>> faults_;
    std::string error_;
    bool in_bytes_ = false;
    std::size_t depth_ = 0;
    Bytes bytes_;
    std::string fault_;
    std::map<std::string, Result<Bytes>, std::less<>> streamed_;
};

// The JSON parser stops at a number past a double's range ("1e400") as if the text were no JSON.
// Such a number is a fault of the argument that holds it: the text is read again with a null in
// its place, and the null of that place (counted among all nulls) faults its argument.
struct OutOfRange {
    std::string text;                           // the arguments with each such number a null
    std::map<std::size_t, std::string> numbers;  // by the ordinal of the null standing for it
};

bool out_of_range(const std::string& token) {
    // Runs the same parser on the token alone, so its idea of the range is the one `parse` meets.
    // Only the flag is read, so no byte keys are needed.
    Reader probe({}, 0);
    json::sax_parse(token.begin(), token.end(), &probe);
    return probe.number_out_of_range();
}

// `{"a":null,"b":1e400}` becomes `{"a":null,"b":null}` with `1e400` stored under 1, as the real
// null took ordinal 0.
OutOfRange out_of_range_numbers(std::string_view text) {
    constexpr std::string_view kNull = "null";
    OutOfRange out;
    std::size_t nulls = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = at + 1;
        // A string is copied whole, so digits or `null` inside it are not counted. An escape skips
        // two characters, which keeps `\"` from ending it, and the clamp covers a string left
        // unclosed.
        if (text[at] == '"') {
            while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
            end = std::min(end + 1, text.size());
        } else if (text[at] == '-' || (text[at] >= '0' && text[at] <= '9')) {
            end = std::min(text.find_first_not_of("0123456789+-.eE", at), text.size());
            std::string token(text.substr(at, end - at));
            if (out_of_range(token)) {
                out.numbers.emplace(nulls++, std::move(token));
                out.text += kNull;
                at = end;
                continue;
            }
        } else if (text.substr(at).starts_with(kNull)) {
            end = at + kNull.size();
            ++nulls;
        }
        out.text += text.substr(at, end - at);
        at = end;
    }
    return out;
}

}  // namespace

Result<Object> parse(std::string_view text, std::span<const std::string_view> byte_keys, std::size_t max_bytes) {
    Reader reader(byte_keys, max_bytes);
    json::sax_parse(text.begin(), text.end(), &reader);
    // Ordinary text, and text broken in another way, is finished after this one pass.
    if (!reader.number_out_of_range()) return std::move(reader).finish();
    OutOfRange again = out_of_range_numbers(text);
    Reader nulled(byte_keys, max_bytes, &again.numbers);
    json::sax_parse(again.text.begin(), again.text.end(), &nulled);
    return std::move(nulled).finish();
}

std::string invalid(std::string_view command, std::string_view key, std::string_view fault) {
    return fmt::format("invalid args `{}` for command `{}`: {}", key, command, fault);
}

Result<std::string> Text::read(const json& value) {
    if (!value.is_string()) return fail(invalid_type(json_kind(value), "a string"));
    return value.get<std::string>();
}

Result<std::int64_t> Integer::read(const json& value) {
    using limits = std::numeric_limits<std::int64_t>;
    return integer_in(value, limits::min(), limits::max(), "i64");
}

Result<std::int32_t> Year::read(const json& value) {
    using limits = std::numeric_limits<std::int32_t>;
    // The range check comes before the cast, so narrowing to 32 bits loses nothing.
    return static_cast<std::int32_t>(TRY(integer_in(value, limits::min(), limits::max(), "i32")));
}

Result<std::vector<std::int64_t>> Integers::read(const json& value) {
    if (!value.is_array()) return fail(invalid_type(json_kind(value), "a sequence"));
    std::vector<std::int64_t> numbers;
    numbers.reserve(value.size());
    for (const auto& element : value) numbers.push_back(TRY(Integer::read(element)));
    return numbers;
}

Result<std::optional<std::string>> OptionalText::read(const json& value) {
    if (value.is_null()) return std::nullopt;
    return Text::read(value);
}

// Takes what `parse` did not stream: an array whose key it was not told, or a value of another
// type under a byte key, which is refused here.
Result<Bytes> ByteArray::read(const json& value) {
    if (!value.is_array()) return fail(invalid_type(json_kind(value), "a sequence"));
    Bytes bytes;
    bytes.data.reserve(value.size());
    for (const auto& element : value) {
        auto byte = TRY(integer_in(element, 0, 255, kByte));
        bytes.data.push_back(static_cast<unsigned char>(byte));
    }
    return bytes;
}

Result<json> object(const json& value) {
    if (!value.is_object()) return fail(invalid_type(json_kind(value), "a map"));
    return value;
}

}  // namespace vornelok::commands::args
