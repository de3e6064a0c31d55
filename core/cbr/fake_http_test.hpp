// A fake HTTP server for tests: listens on 127.0.0.1 on a free port, answers each request with
// the first reply whose needle occurs in the request target (404 when none does), and records
// every request. It serves one connection at a time on its own thread, stops with its owner,
// and stops by itself after kIdleLimit without a request, so a stuck test never leaves it behind.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vornelok::testing {

class FakeHttp {
public:
    static constexpr auto kIdleLimit = std::chrono::seconds(60);

    struct Reply {
        int status = 200;
        std::string body;
    };
    struct Request {
        std::string target;  // path and query as sent
        std::string user_agent;
    };

    FakeHttp();
    ~FakeHttp();
    FakeHttp(const FakeHttp&) = delete;
    FakeHttp& operator=(const FakeHttp&) = delete;

    // "127.0.0.1:PORT"
    std::string host() const;
    void serve(std::string needle, Reply reply);
    // Serves the file tests/data/NAME of the source tree.
    void serve_file(std::string needle, const std::filesystem::path& name);
    std::vector<Request> requests() const;

private:
    void loop();
    void answer(int client);

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, Reply>> replies_;
    std::vector<Request> requests_;
    std::thread thread_;
};

}  // namespace vornelok::testing
