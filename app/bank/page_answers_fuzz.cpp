// Everything the bank's page answers is outside input: the start answer, the accounts and the
// statement polls, the accounts list and a statement's base64. Any text must read or be refused
// with a text; a member named twice is refused; a statement that decodes is a PDF within the cap
// whose base64 is exactly the text it came from.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/bank/accounts.hpp"
#include "app/bank/run.hpp"
#include "core/sys/minisign.hpp"

using namespace vornelok;
using namespace vornelok::bank;

namespace {

constexpr std::size_t kSmallCap = 96;  // base64 characters: a cap that inputs can pass

void check_decoded(const std::optional<std::string>& data, std::size_t cap) {
    auto bytes = run::decode(data, cap);
    if (!bytes) {
        if (bytes.error().empty()) std::abort();
        return;
    }
    constexpr std::string_view kMagic = "%PDF-";
    std::string_view pdf(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    if (!data || data->size() > cap || pdf.size() > cap / 4 * 3 || !pdf.starts_with(kMagic)) std::abort();
    if (sys::minisign::base64_encode(pdf) != *data) std::abort();
}

void check_accounts(const nlohmann::json& value) {
    auto list = accounts::read_list(value);
    if (!list) {
        if (list.error().empty()) std::abort();
        return;
    }
    for (const auto& account : *list) {
        (void)accounts::valid(account);
        auto again = accounts::read(nlohmann::json(accounts::to_json(account)));
        if (!again || accounts::to_json(*again) != accounts::to_json(account)) std::abort();
    }
}

void check_query(const run::Answer& answer) {
    auto query = run::read_query(answer);
    if (!query) {
        if (query.error().empty()) std::abort();
        return;
    }
    if (answer.repeated.contains("/done") || answer.repeated.contains("/value") || answer.repeated.contains("/error"))
        std::abort();
    if (query->value) check_accounts(*query->value);
}

void check_poll(const run::Answer& answer) {
    auto poll = run::read_poll(answer);
    if (!poll) {
        if (poll.error().empty()) std::abort();
        return;
    }
    if (answer.repeated.contains("/done") || answer.repeated.contains("/result") || answer.repeated.contains("/error"))
        std::abort();
    if (poll->result) {
        check_decoded(poll->result->data, kSmallCap);
        check_decoded(poll->result->data, run::kMaxData);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    run::Answer answer = run::parse(input);
    if (!nlohmann::json::accept(input) && (!answer.value.is_null() || !answer.repeated.empty())) std::abort();
    check_query(answer);
    check_poll(answer);
    check_decoded(std::string(input), kSmallCap);
    check_decoded(std::string(input), run::kMaxData);
    return 0;
}
