// The command dispatcher: the interface reaches the core only through the named commands of
// the table in dispatch.cpp. A call is looked up by its exact name, then runs as a task of its
// own: its arguments are read in the table's order (the first fault rejects the call before the
// body runs), the body answers a JSON value or an error text, and the reply is answered exactly
// once: with the answer's JSON text, or rejected with a text.
//
// Adding a body is one entry of the table: `command<Kinds…>(name, {keys…}, body)`, where the
// body takes the state and one C++ value per argument and returns `Answer`: a JSON value, or the
// text a body wrote itself.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "app/commands/args.hpp"
#include "app/commands/reply.hpp"
#include "app/state.hpp"
#include "core/result.hpp"

namespace vornelok::commands::dispatch {

using Answer = Result<std::variant<Json, WrittenJson>>;

struct Command {
    std::string_view name;
    std::vector<std::string_view> keys;       // the argument keys in reading order
    std::vector<std::string_view> byte_keys;  // those read as bytes
    // Reads the arguments, then runs the body.
    std::function<Answer(state::AppState&, const args::Object&)> run;
    // Reads the arguments as the body would get them and writes them back as one object: what a
    // call amounts to, which reads as the same values again.
    std::function<Result<nlohmann::json>(const args::Object&)> reread;
};

// The table, in the interface's order.
const std::vector<Command>& table();
// The command of that exact name (case matters); null when there is none.
const Command* find(std::string_view name);

// The call's argument text as that command reads it; a text that is no JSON object fails.
Result<args::Object> parse(const Command& command, std::string_view text, std::size_t max_bytes = args::kMaxBytes);
// Runs the command: its JSON answer as text, or the rejection text. Never throws: a Failure of
// the body answers its text, any other exception "внутренняя ошибка: {}". Its waits for a held
// database share one budget (the caller's, when it opened a scope).
Result<std::string> run(const Command& command, state::AppState& state, const args::Object& args);
// Looks the name up, reads the text and runs the command, as one call of the interface.
Result<std::string> call(state::AppState& state, std::string_view name, std::string_view text,
                         std::size_t max_bytes = args::kMaxBytes);

// Answers one call: the JSON text of the answer, or the rejection text.
using Reply = std::function<void(Result<std::string>)>;

// Starts each call as a task on a thread of its own, so that the caller's thread (the window's
// event loop) never waits for a command. Destroying it waits for the calls still running.
class Dispatcher {
public:
    explicit Dispatcher(state::AppState& state, std::size_t max_bytes = args::kMaxBytes)
        : state_(state), max_bytes_(max_bytes) {}
    ~Dispatcher();
    Dispatcher(const Dispatcher&) = delete;
    Dispatcher& operator=(const Dispatcher&) = delete;

    // False when no command has that name: the caller rejects the call with "Command {} not
    // found". Otherwise the reply is answered later, once, from the task's thread.
    bool dispatch(std::string_view name, std::string text, Reply reply);

private:
    void finished();

    state::AppState& state_;
    std::size_t max_bytes_;
    std::mutex mutex_;
    std::condition_variable idle_;
    std::size_t running_ = 0;
};

namespace detail {

template <class Kind>
bool read_one(const args::Object& object, std::string_view command, std::string_view key,
              std::optional<typename Kind::type>& slot, std::string& fault) {
    auto value = args::read<Kind>(object, command, key);
    if (!value) {
        fault = std::move(value.error());
        return false;
    }
    slot.emplace(std::move(*value));
    return true;
}

template <class... Kinds, std::size_t... I>
Result<std::tuple<typename Kinds::type...>> read_all([[maybe_unused]] const args::Object& object,
                                                     [[maybe_unused]] std::string_view command,
                                                     [[maybe_unused]] const std::array<std::string_view, sizeof...(Kinds)>& keys,
                                                     std::index_sequence<I...>) {
    std::tuple<std::optional<typename Kinds::type>...> slots;
    std::string fault;
    if (!(read_one<Kinds>(object, command, keys[I], std::get<I>(slots), fault) && ...)) return fail(std::move(fault));
    return std::tuple<typename Kinds::type...>(std::move(*std::get<I>(slots))...);
}

}  // namespace detail

template <class... Kinds, class Body>
Command command(std::string_view name, std::array<std::string_view, sizeof...(Kinds)> keys, Body body) {
    Command entry{name, {keys.begin(), keys.end()}, {}, {}, {}};
    std::size_t i = 0;
    ((args::Streamed<Kinds> ? entry.byte_keys.push_back(keys[i++]) : void(++i)), ...);
    entry.run = [name, keys, body = std::move(body)](state::AppState& state, const args::Object& object) -> Answer {
        auto values = detail::read_all<Kinds...>(object, name, keys, std::index_sequence_for<Kinds...>{});
        if (!values) return fail(std::move(values.error()));
        return std::apply([&](auto&&... value) { return body(state, std::move(value)...); }, std::move(*values));
    };
    entry.reread = [name, keys](const args::Object& object) -> Result<nlohmann::json> {
        auto values = detail::read_all<Kinds...>(object, name, keys, std::index_sequence_for<Kinds...>{});
        if (!values) return fail(std::move(values.error()));
        nlohmann::json written = nlohmann::json::object();
        [[maybe_unused]] std::size_t i = 0;
        std::apply([&](const auto&... value) { ((written[std::string(keys[i++])] = Kinds::write(value)), ...); },
                   *values);
        return written;
    };
    return entry;
}

}  // namespace vornelok::commands::dispatch
