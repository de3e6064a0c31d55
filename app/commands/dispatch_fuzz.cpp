// A command's argument text comes from the web page (any script in it) and from `vrk call`. For
// every command of the table, any text must read as that command's arguments or be refused with
// a text, and arguments that read must write back as a text that reads as the same values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/commands/dispatch.hpp"

using namespace vornelok::commands;

namespace {

constexpr std::size_t kSmallLimit = 8;  // a byte-array limit that inputs can pass

// The command the first line names; another name picks one of the table by the input's size, so
// mutated names still reach every command.
const dispatch::Command& command_for(std::string_view name, std::size_t size) {
    if (const dispatch::Command* found = dispatch::find(name)) return *found;
    const auto& table = dispatch::table();
    return table[size % table.size()];
}

// The arguments within which some object names a member twice, found by a reader of its own:
// those a command reads must be refused.
class Repeats {
public:
    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(nlohmann::json::number_integer_t) { return true; }
    bool number_unsigned(nlohmann::json::number_unsigned_t) { return true; }
    bool number_float(nlohmann::json::number_float_t, const std::string&) { return true; }
    bool string(std::string&) { return true; }
    bool binary(nlohmann::json::binary_t&) { return true; }
    bool start_object(std::size_t) {
        open_.emplace_back();
        return true;
    }
    bool start_array(std::size_t) {
        open_.emplace_back();
        return true;
    }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool key(std::string& name) {
        if (open_.size() == 1) argument_ = name;
        if (!open_.back().insert(name).second) repeated_.insert(argument_);
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

    static std::set<std::string> of(std::string_view text) {
        Repeats repeats;
        nlohmann::json::sax_parse(text.begin(), text.end(), &repeats);
        return std::move(repeats.repeated_);
    }

private:
    bool close() {
        open_.pop_back();
        return true;
    }
    std::vector<std::set<std::string>> open_;  // the member names of each open object
    std::string argument_;
    std::set<std::string> repeated_;
};

void check_repeats(const dispatch::Command& command, std::string_view text) {
    auto repeated = Repeats::of(text);
    for (std::string_view key : command.keys)
        if (repeated.contains(std::string(key))) std::abort();
}

void check_rereads(const dispatch::Command& command, const nlohmann::json& values) {
    auto again = dispatch::parse(command, values.dump());
    if (!again) std::abort();
    auto same = command.reread(*again);
    if (!same || *same != values) std::abort();
}

void check_limit(const dispatch::Command& command, std::string_view text) {
    auto limited = dispatch::parse(command, text, kSmallLimit);
    if (!limited) std::abort();  // the same text read with the full limit
    for (const auto& [key, bytes] : limited->bytes) {
        if (!bytes) {
            if (bytes.error().empty()) std::abort();
        } else if (bytes->data.size() > kSmallLimit || (bytes->over_limit && !bytes->data.empty())) {
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    // The first line is the command's name, the rest its argument text.
    auto cut = input.find('\n');
    std::string_view name = input.substr(0, cut);
    std::string_view text = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);
    const dispatch::Command& command = command_for(name, size);
    auto args = dispatch::parse(command, text);
    if (!args) {
        if (args.error().empty()) std::abort();
        return 0;
    }
    auto values = command.reread(*args);
    if (values) {
        check_rereads(command, *values);
    } else if (values.error().empty()) {
        std::abort();
    }
    if (values) check_repeats(command, text);
    check_limit(command, text);
    return 0;
}
