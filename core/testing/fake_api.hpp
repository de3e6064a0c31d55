// An in-memory broker for tests: answers queued per method (the last one repeating, null when
// none), an error text queued like an answer, and every call recorded with its body.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/invest/api.hpp"

namespace vornelok::testing {

class FakeApi final : public invest::api::Api {
public:
    struct Call {
        std::string method;
        nlohmann::json body;
    };

    void answer(std::string method, nlohmann::json value) { queue_[std::move(method)].push_back(std::move(value)); }
    void answer_json(std::string method, std::string_view text) { answer(std::move(method), nlohmann::json::parse(text)); }
    void fail(std::string method, std::string text) {
        queue_[std::move(method)].push_back(std::unexpected(std::move(text)));
    }

    Result<nlohmann::json> call(std::string_view method, const nlohmann::json& body) override {
        calls.push_back(Call{std::string(method), body});
        auto it = queue_.find(std::string(method));
        if (it == queue_.end() || it->second.empty()) return nlohmann::json();
        auto reply = it->second.front();
        if (it->second.size() > 1) it->second.pop_front();
        return reply;
    }

    std::vector<std::string> methods() const {
        std::vector<std::string> list;
        for (const auto& c : calls) list.push_back(c.method);
        return list;
    }

    std::vector<Call> calls;

private:
    std::map<std::string, std::deque<Result<nlohmann::json>>> queue_;
};

}  // namespace vornelok::testing
