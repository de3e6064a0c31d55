// The page-script runner: starts a page script in the logged-in bank window, polls the global the
// script keeps until it is done, checks before every evaluation that the window still shows the
// bank's site, and turns a fetched statement back into PDF bytes. Everything the page answers is
// outside input: it is read strictly (a member twice, missing or of the wrong type is refused)
// and a statement is accepted only as well-formed base64 of a PDF of bounded size.
//
// One run at a time in the whole process: `TURN` is held from the start of a script until the
// run returns, including every import the fetch's handler does. Never call the runner on the
// thread of the windows' main loop: it waits for that loop to evaluate.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/bank/bank.hpp"
#include "app/bank/plan.hpp"
#include "app/bank/window.hpp"
#include "core/result.hpp"

namespace vornelok::bank::run {

using Json = nlohmann::json;

// Whoever holds it runs the one page script in progress.
extern std::mutex TURN;

// Holds `TURN` for its life; while one exists the bank windows refuse to leave the bank's site.
class Turn {
public:
    Turn();
    ~Turn();
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

private:
    std::lock_guard<std::mutex> lock_;
};

// A run holds `TURN` now.
bool in_progress();

// A value the page answered, with the JSON pointers of the members it named twice ("/done",
// "/result/key"): a JSON tree keeps only one of them.
struct Answer {
    Json value;
    std::set<std::string> repeated;
};

// The page's JSON text read as an `Answer`; a text that is no JSON reads as null.
Answer parse(std::string_view text);

Result<Answer> eval(Page& page, const std::string& script, std::chrono::seconds timeout);
Status check_origin(Page& page, const Bank& bank);

// The accounts poll.
struct Query {
    bool done = false;
    std::optional<Json> value;  // null counts as absent
    std::optional<std::string> error;
};
// One fetched statement.
struct JobResult {
    std::uint64_t key = 0;
    bool ok = false;
    std::optional<std::string> data;  // the PDF in standard base64
    std::optional<std::string> error;
};
// The statement poll.
struct Poll {
    bool done = false;
    std::optional<JobResult> result;
    std::optional<std::string> error;
};

// The readers take an object of these members, or an array of them in this order.
Result<Query> read_query(const Answer& answer);
Result<Poll> read_poll(const Answer& answer);

// The argument of the statement script: [{"from", "id", "key", "to"}, …] in job order.
std::string jobs_json(std::span<const plan::Job> jobs);

// The value the accounts script produced.
Result<Json> query(Page& page, const Bank& bank, Clock& clock);

// Gets (job index, PDF bytes or the failure text) for each statement result, on the calling
// thread, inside the run.
using Handler = std::function<void(std::size_t, Result<std::vector<unsigned char>>)>;
Status fetch(Page& page, const Bank& bank, std::span<const plan::Job> jobs, const Handler& handler, Clock& clock);

// The most base64 characters a statement may have (the 50 MiB of an imported file, padded).
inline constexpr std::size_t kMaxData = 69'905'070;

// The PDF bytes of a statement result's "data" of at most `max_data` base64 characters.
Result<std::vector<unsigned char>> decode(const std::optional<std::string>& data, std::size_t max_data = kMaxData);

}  // namespace vornelok::bank::run
