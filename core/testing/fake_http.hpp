// A fake HTTP server for tests: listens on 127.0.0.1 on a free port and records every request
// (method, target, the headers the clients send, the body read by its Content-Length). Replies
// are chosen by needle: the first needle that occurs in the request target answers with the next
// reply of its queue, the last reply repeating; a target no needle matches gets 404. It serves one
// connection at a time on its own thread, stops with its owner, and stops by itself after
// kIdleLimit without a request, so a stuck test never leaves it behind.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vornelok::testing {

// The owner's thread queues replies and reads requests while the server thread answers, so
// `mutex_` guards both lists. The listener and port are set before the thread starts and stay
// unchanged while it runs. Queue a reply before the client asks for it, or the client gets 404.
class FakeHttp {
public:
    static constexpr auto kIdleLimit = std::chrono::seconds(60);

    struct Reply {
        int status = 200;
        std::string body;
    };
    // A header the client did not send is left empty, the same as one sent without a value.
    struct Request {
        std::string method;
        std::string target;  // path and query as sent
        std::string user_agent;
        std::string authorization;
        std::string content_type;
        std::string body;
    };

    // The thread starts last, once the socket listens and the port is known, so a client may
    // connect as soon as the constructor returns.
    FakeHttp() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system pick a free port; `getsockname` then reads back which one.
        addr.sin_port = 0;
        socklen_t size = sizeof addr;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(listener_, 16) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &size) != 0) {
            // A constructor that throws gets no destructor call, so the socket is closed here.
            if (listener_ >= 0) ::close(listener_);
            throw std::runtime_error("fake http: cannot listen on 127.0.0.1");
        }
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { loop(); });
    }
    ~FakeHttp() {
        // The order matters: the thread must see the flag and end before the listener is closed,
        // or it could poll a closed or reused descriptor.
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }
    FakeHttp(const FakeHttp&) = delete;
    FakeHttp& operator=(const FakeHttp&) = delete;

    // "127.0.0.1:PORT"
    std::string host() const { return fmt::format("127.0.0.1:{}", port_); }

    // Adds `reply` to the queue of `needle`.
    void serve(std::string needle, Reply reply) {
        std::lock_guard lock(mutex_);
        // Needles keep the order they were first added in, and the first match wins: "/a" added
        // before "/a/b" also answers "/a/b".
        for (auto& [known, queue] : replies_) {
            if (known == needle) {
                queue.push_back(std::move(reply));
                return;
            }
        }
        // A queue starts with one reply and never becomes empty, which `reply_for` relies on when
        // it takes the front.
        replies_.emplace_back(std::move(needle), std::deque<Reply>{std::move(reply)});
    }

    // Serves the file tests/data/NAME of the source tree.
    void serve_file(std::string needle, const std::filesystem::path& name) {
        std::ifstream in(std::filesystem::path(VORNELOK_SOURCE_DIR) / "tests/data" / name, std::ios::binary);
        if (!in) throw std::runtime_error("fake http: no file " + name.string());
        std::ostringstream body;
        body << in.rdbuf();
        serve(std::move(needle), Reply{200, body.str()});
    }

    std::vector<Request> requests() const {
        // Returns a copy, as the server thread may append meanwhile. A request is recorded before
        // its reply is sent, so a client that has its reply finds its request here.
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    // Bounds how long an idle server takes to notice `stop_`.
    static constexpr int kPollMillis = 50;
    // Limits each wait for more data, not the whole request.
    static constexpr int kReadMillis = 5000;

    // Steps from line break to line break, which skips the request line. `head` has no final
    // break, so the last header runs to the end of the text.
    static std::string header(std::string_view head, std::string_view name) {
        for (size_t at = head.find("\r\n"); at != std::string_view::npos;) {
            size_t end = head.find("\r\n", at + 2);
            std::string_view line = head.substr(at + 2, end == std::string_view::npos ? end : end - at - 2);
            // The length test comes first so that the colon can be looked up in bounds. The colon
            // right after the name rules out longer names, and case is ignored as HTTP requires.
            if (line.size() > name.size() && line[name.size()] == ':' &&
                strncasecmp(line.data(), name.data(), name.size()) == 0) {
                std::string_view value = line.substr(name.size() + 1);
                while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
                return std::string(value);
            }
            at = end;
        }
        return {};
    }

    static std::string_view reason(int status) {
        switch (status) {
        case 200: return "OK";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        default: return "Status";
        }
    }

    void loop() {
        auto last = std::chrono::steady_clock::now();
        while (!stop_ && std::chrono::steady_clock::now() - last < kIdleLimit) {
            pollfd fd{listener_, POLLIN, 0};
            // A timeout or an interrupted wait goes back to the loop condition, where the flag and
            // the idle limit are checked.
            if (::poll(&fd, 1, kPollMillis) <= 0) continue;
            // Close-on-exec keeps programs started by the test from inheriting the connection and
            // holding it open.
            int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            answer(client);
            ::close(client);
            // The idle time restarts after any accepted connection, even one that sent no complete
            // request.
            last = std::chrono::steady_clock::now();
        }
    }

    // Appends what arrives until `done` says enough; false when the client went quiet or away.
    template <class Done>
    static bool receive(int client, std::string& into, Done done) {
        char buffer[4096];
        // The condition is tested before reading, so a body that arrived together with the headers
        // causes no further wait.
        while (!done()) {
            pollfd fd{client, POLLIN, 0};
            if (::poll(&fd, 1, kReadMillis) <= 0) return false;
            ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) return false;
            into.append(buffer, static_cast<size_t>(n));
        }
        return true;
    }

    // The caller holds `mutex_`, as this may shorten a queue. With replies A and B queued, three
    // requests get A, B, B.
    Reply reply_for(const std::string& target) {
        for (auto& [needle, queue] : replies_) {
            if (target.find(needle) == std::string::npos) continue;
            Reply reply = queue.front();
            if (queue.size() > 1) queue.pop_front();
            return reply;
        }
        return Reply{404, "not found"};
    }

    void answer(int client) {
        std::string data;
        if (!receive(client, data, [&] { return data.find("\r\n\r\n") != std::string::npos; })) return;
        size_t head_end = data.find("\r\n\r\n");
        std::string head = data.substr(0, head_end);
        // Without the header the text is empty and parses as 0, so a plain GET waits for no body.
        size_t length = std::strtoul(header(head, "Content-Length").c_str(), nullptr, 10);
        // The 4 is the blank line's "\r\n\r\n": headers ending at 100 with a length of 5 need 109
        // bytes.
        if (!receive(client, data, [&] { return data.size() >= head_end + 4 + length; })) return;
        size_t space = head.find(' ');
        size_t second = head.find(' ', space + 1);
        Request request{head.substr(0, space),
                        head.substr(space + 1, second - space - 1),
                        header(head, "User-Agent"),
                        header(head, "Authorization"),
                        header(head, "Content-Type"),
                        data.substr(head_end + 4, length)};
        Reply reply;
        {
            // The lock covers recording and choosing only; sending happens outside it, so a slow
            // client does not block `serve` or `requests`.
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
            reply = reply_for(request.target);
        }
        std::string response = fmt::format("HTTP/1.1 {} {}\r\nContent-Type: text/html; charset=utf-8\r\n"
                                           "Content-Length: {}\r\nConnection: close\r\n\r\n{}",
                                           reply.status, reason(reply.status), reply.body.size(), reply.body);
        std::string_view rest = response;
        // `send` may take only part of the data, so the rest is offered again.
        while (!rest.empty()) {
            // Without `MSG_NOSIGNAL`, a client that hung up would raise SIGPIPE and could end the
            // whole test program.
            ssize_t n = ::send(client, rest.data(), rest.size(), MSG_NOSIGNAL);
            if (n <= 0) return;
            rest.remove_prefix(static_cast<size_t>(n));
        }
    }

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    // Mutable because `requests` is const and still has to lock.
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, std::deque<Reply>>> replies_;
    std::vector<Request> requests_;
    std::thread thread_;
};

}  // namespace vornelok::testing
