// The JSON form of an edit. The reader's fault descriptions are the words the interface has
// always been answered with ("invalid type: null, expected a string"), so they stay in English;
// the writer writes every field in declaration order and cannot fail.
#include <charconv>
#include <limits>
#include <type_traits>

#include "core/store/registry_edit.hpp"
#include "core/text.hpp"

namespace vornelok::store::registry {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// No variant may have a field of this name: edit_json sets the tag first, and write_fields would
// then overwrite it.
constexpr std::string_view kTagKey = "op";
constexpr std::size_t kPairSize = 2;
// Seeing this character does not prove a bad byte, since it may truly stand in the text, where
// UTF-8 gives it three bytes. The string writer therefore also asks for a size of 1.
constexpr char32_t kReplacement = 0xFFFD;

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// ---- describing a value that does not fit ----

// A float as the reader's messages show it: the shortest digits that read back, never an
// exponent, and ".0" when there is no fraction ("12.0", "18446744073709552000.0").
std::string float_text(double value) {
    char buffer[64];
    // With no precision given, to_chars yields the shortest digits that round-trip, at most 24
    // characters for a double. 12.5 comes out as 1.25e+01.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string_view shortest(buffer, ec == std::errc() ? end : buffer);
    std::string out;
    if (shortest.starts_with('-')) {
        out = "-";
        shortest.remove_prefix(1);
    }
    std::size_t e = shortest.find('e');
    if (e == std::string_view::npos) return out + std::string(shortest);
    std::string digits;
    for (char c : shortest.substr(0, e))
        if (c != '.') digits += c;
    int exponent = 0;
    std::string_view power = shortest.substr(e + 1);
    // from_chars accepts a minus sign but not a plus; with the plus left in, the exponent would
    // stay 0.
    if (power.starts_with('+')) power.remove_prefix(1);
    std::from_chars(power.data(), power.data() + power.size(), exponent);
    // The number of digits before the decimal point. For 1.25e+01 the digits are 125 and point is
    // 2, giving 12.5; 5e-02 has point -1 and gives 0.05; 1e+03 has point 4, so three zeros are
    // added for 1000.0.
    long point = 1L + exponent;
    if (point <= 0) return out + "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    if (static_cast<std::size_t>(point) >= digits.size())
        return out + digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0') + ".0";
    return out + digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
}

std::string unexpected(const json& value) {
    switch (value.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return fmt::format("boolean `{}`", value.get<bool>());
        case json::value_t::number_integer: return fmt::format("integer `{}`", value.get<std::int64_t>());
        case json::value_t::number_unsigned: return fmt::format("integer `{}`", value.get<std::uint64_t>());
        case json::value_t::number_float: return fmt::format("floating point `{}`", float_text(value.get<double>()));
        case json::value_t::string: return "string " + text::quote(value.get_ref<const std::string&>());
        case json::value_t::array: return "sequence";
        default: return "map";
    }
}

// Returns a bare std::unexpected because it must convert both to the Status of the read overloads
// and to the Result<Edit> of read_edit.
std::unexpected<std::string> invalid_type(const json& value, std::string_view expected) {
    return std::unexpected(fmt::format("invalid type: {}, expected {}", unexpected(value), expected));
}

// ---- reading ----

// The three undo records are read like an edit's fields; declared here for the lists of them.
Status read(const json& value, undo::DeletedCategory& out);
Status read(const json& value, undo::ManualChoice& out);
Status read(const json& value, undo::ProposalRow& out);

Status read(const json& value, std::string& out) {
    if (!value.is_string()) return invalid_type(value, "a string");
    out = value.get<std::string>();
    return {};
}

Status read(const json& value, bool& out) {
    if (!value.is_boolean()) return invalid_type(value, "a boolean");
    out = value.get<bool>();
    return {};
}

// Only numbers written without fraction or exponent: JSON reads 12.0 and 1e3 as floats.
Status read(const json& value, std::int64_t& out) {
    // The parser stores a non-negative integer as unsigned, and is_number_integer is true for
    // those too. Were this test not first, 9223372036854775808 would skip the range check and wrap
    // to a negative number.
    if (value.is_number_unsigned()) {
        auto wide = value.get<std::uint64_t>();
        if (wide > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return fail("invalid value: integer `{}`, expected i64", wide);
        out = static_cast<std::int64_t>(wide);
        return {};
    }
    if (!value.is_number_integer()) return invalid_type(value, "i64");
    out = value.get<std::int64_t>();
    return {};
}

// Null empties the field; an absent key does not get here, as read_fields passes over it. Reading
// into inner first leaves out unchanged on a fault.
template <class T>
Status read(const json& value, std::optional<T>& out) {
    if (value.is_null()) {
        out.reset();
        return {};
    }
    T inner{};
    TRY(read(value, inner));
    out = std::move(inner);
    return {};
}

Status read(const json& value, std::pair<std::int64_t, std::string>& out) {
    if (!value.is_array()) return invalid_type(value, "a tuple of size 2");
    // Elements are read before the length is judged, so ["1"] is refused for its string and [1]
    // for its length. The size tests are needed because operator[] on a const array does not check
    // bounds.
    if (!value.empty()) TRY(read(value[0], out.first));
    if (value.size() > 1) TRY(read(value[1], out.second));
    if (value.size() < kPairSize) return fail("invalid length {}, expected a tuple of size 2", value.size());
    if (value.size() > kPairSize) return fail("invalid length {}, expected {} elements in sequence", value.size(), kPairSize);
    return {};
}

template <class T>
Status read(const json& value, std::vector<T>& out) {
    if (!value.is_array()) return invalid_type(value, "a sequence");
    out.clear();
    for (const json& element : value) {
        T item{};
        TRY(read(element, item));
        out.push_back(std::move(item));
    }
    return {};
}

// Fields of a record: a present one is read (the first wrong type ends the reading), then the
// first absent required field in declaration order is refused. Other keys are not looked at.
template <class Record>
Status read_fields(const json& object, Record& out) {
    Status status;
    std::string_view missing;
    // The lambda cannot stop each, so after the first fault it returns at once for the fields that
    // follow. An absent field is just noted: an update_party with incoming 5 and no id is refused
    // for the type of incoming.
    Record::each(out, [&](std::string_view name, auto& field) {
        if (!status) return;
        auto at = object.find(name);
        if (at != object.end()) {
            status = read(*at, field);
        } else if constexpr (!IsOptional<std::decay_t<decltype(field)>>::value) {
            if (missing.empty()) missing = name;
        }
    });
    if (!status) return status;
    if (!missing.empty()) return fail("missing field `{}`", missing);
    return {};
}

// Nested records need their own object check; read_variant goes straight to read_fields because
// read_edit has already made it.
template <class Record>
Status read_record(const json& value, Record& out, std::string_view expected) {
    if (!value.is_object()) return invalid_type(value, expected);
    return read_fields(value, out);
}

Status read(const json& value, undo::DeletedCategory& out) {
    return read_record(value, out, "struct DeletedCategory");
}
Status read(const json& value, undo::ManualChoice& out) { return read_record(value, out, "struct ManualChoice"); }
Status read(const json& value, undo::ProposalRow& out) { return read_record(value, out, "struct ProposalRow"); }

template <std::size_t... I>
std::string tag_list(std::index_sequence<I...>) {
    std::string out = "one of ";
    ((out += (I ? ", `" : "`"), out += std::variant_alternative_t<I, Edit>::tag, out += '`'), ...);
    return out;
}

// The variant named `tag`, with its fields read from `object`; false when no variant has it.
template <std::size_t I = 0>
std::optional<Result<Edit>> read_variant(std::string_view tag, const json& object) {
    // Past the last alternative the outer optional is empty, which read_edit turns into the
    // unknown variant fault. A fault in the fields comes back inside the Result instead.
    if constexpr (I == std::variant_size_v<Edit>) {
        return std::nullopt;
    } else {
        using Variant = std::variant_alternative_t<I, Edit>;
        if (tag != Variant::tag) return read_variant<I + 1>(tag, object);
        // Value-initialised, because read_fields leaves an absent optional field as it finds it.
        Variant variant{};
        Status status = read_fields(object, variant);
        if (!status) return Result<Edit>(std::unexpected(status.error()));
        return Result<Edit>(Edit(std::in_place_index<I>, std::move(variant)));
    }
}

// ---- writing ----

// Texts read back from the database may hold bytes that are not UTF-8 (another program wrote
// them); each such byte is written as U+FFFD, since an inverse is answered after the commit.
ordered_json write(const std::string& value) {
    bool valid = true;
    // Stops at the first bad byte. Well-formed text is returned unchanged, and the rebuilding
    // below runs just for the rest.
    for (std::size_t at = 0; at < value.size() && valid;) {
        text::CodePoint c = text::decode(value, at);
        valid = !(c.value == kReplacement && c.size == 1);  // how a byte that is not UTF-8 decodes
        at += c.size;
    }
    if (valid) return value;
    std::string out;
    for (std::size_t at = 0; at < value.size();) {
        text::CodePoint c = text::decode(value, at);
        text::append(out, c.value);
        at += c.size;
    }
    return out;
}
// Overload choice rests on exact types: a string literal passed to write would convert to bool
// rather than std::string, and a plain int would be ambiguous between bool and std::int64_t.
ordered_json write(bool value) { return value; }
ordered_json write(std::int64_t value) { return value; }

template <class T>
ordered_json write(const std::optional<T>& value) {
    return value ? write(*value) : ordered_json(nullptr);
}

ordered_json write(const std::pair<std::int64_t, std::string>& rule) {
    return ordered_json::array({rule.first, rule.second});
}

// Declared ahead of the vector template, whose call to write finds just the overloads above it and
// those in namespaces tied to its argument types.
ordered_json write(const undo::DeletedCategory& record);
ordered_json write(const undo::ManualChoice& record);
ordered_json write(const undo::ProposalRow& record);

template <class T>
ordered_json write(const std::vector<T>& values) {
    // Starting from array() makes an empty list write as [] and not as null, which the reader
    // refuses for a list.
    ordered_json out = ordered_json::array();
    for (const T& value : values) out.push_back(write(value));
    return out;
}

// Adds to an object that may already hold keys, which is how edit_json gets the tag in front;
// ordered_json keeps insertion order.
template <class Record>
void write_fields(ordered_json& out, const Record& record) {
    Record::each(record, [&](std::string_view name, const auto& field) { out[std::string(name)] = write(field); });
}

template <class Record>
ordered_json write_record(const Record& record) {
    ordered_json out = ordered_json::object();
    write_fields(out, record);
    return out;
}

ordered_json write(const undo::DeletedCategory& record) { return write_record(record); }
ordered_json write(const undo::ManualChoice& record) { return write_record(record); }
ordered_json write(const undo::ProposalRow& record) { return write_record(record); }

}  // namespace

std::string_view tag_of(const Edit& edit) {
    return std::visit([](const auto& variant) { return std::decay_t<decltype(variant)>::tag; }, edit);
}

Result<Edit> read_edit(const json& value) {
    if (!value.is_object()) return invalid_type(value, "internally tagged enum Edit");
    auto at = value.find(kTagKey);
    if (at == value.end()) return fail("missing field `{}`", kTagKey);
    if (!at->is_string()) return invalid_type(*at, "variant identifier");
    const std::string& tag = at->get_ref<const std::string&>();
    auto edit = read_variant(tag, value);
    if (!edit) {
        // Built at the first unknown tag and then kept, since the variants are fixed at compile
        // time.
        static const std::string tags = tag_list(std::make_index_sequence<std::variant_size_v<Edit>>());
        return fail("unknown variant `{}`, expected {}", text::escape(tag), tags);
    }
    return std::move(*edit);
}

nlohmann::ordered_json edit_json(const std::optional<Edit>& edit) {
    // Null stands for no edit; read_edit refuses it, so it does not read back.
    if (!edit) return nullptr;
    return std::visit(
        [](const auto& variant) {
            ordered_json object = ordered_json::object();
            object[std::string(kTagKey)] = std::string(std::decay_t<decltype(variant)>::tag);
            write_fields(object, variant);
            return object;
        },
        *edit);
}

std::string write_edit(const std::optional<Edit>& edit) {
    // The default handler would throw on bytes that are not UTF-8; replace also covers texts that
    // skip the string overload of write, such as those in rule pairs. An indent of -1 keeps the
    // output on one line, and false leaves Cyrillic unescaped.
    return edit_json(edit).dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

}  // namespace vornelok::store::registry
