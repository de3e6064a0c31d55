/*
 * Answers HTTP requests over plain sockets for tests. The constructor binds and listens before it
 * starts the thread, so a client may connect as soon as the object exists. The thread polls,
 * accepts, and lets answer() read a request head, choose a reply and write it back. The replies
 * and the recorded requests are shared with the test's thread under one mutex; the stop flag is
 * atomic.
 */
#include "core/cbr/fake_http_test.hpp"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include <arpa/inet.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vornelok::testing {
namespace {

// Waiting in short slices lets the loop notice stop_ within about 50 ms, which bounds the wait in
// the destructor.
constexpr int kPollMillis = 50;
constexpr int kReadMillis = 5000;

std::string header(std::string_view head, std::string_view name) {
    for (size_t at = head.find("\r\n"); at != std::string_view::npos;) {
        size_t end = head.find("\r\n", at + 2);
        std::string_view line = head.substr(at + 2, end == std::string_view::npos ? end : end - at - 2);
        // The size check keeps the index in range, and the colon must follow the name at once, so
        // "User-Agent-X:" is not taken for "User-Agent".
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

std::string_view reason(int status) {
    switch (status) {
    case 200: return "OK";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

}  // namespace

FakeHttp::FakeHttp() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 makes the kernel pick a free port; getsockname() below reads back which one.
    addr.sin_port = 0;
    socklen_t size = sizeof addr;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &size) != 0) {
        // A constructor that throws gets no destructor call, so the socket is closed here.
        if (listener_ >= 0) ::close(listener_);
        throw std::runtime_error("fake http: cannot listen on 127.0.0.1");
    }
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { loop(); });
}

FakeHttp::~FakeHttp() {
    stop_ = true;
    // Join before closing: the loop still polls the listener until it ends.
    thread_.join();
    ::close(listener_);
}

std::string FakeHttp::host() const { return fmt::format("127.0.0.1:{}", port_); }

// Replies are tried in the order they were added, so add a narrower needle before a wider one.
void FakeHttp::serve(std::string needle, Reply reply) {
    std::lock_guard lock(mutex_);
    replies_.emplace_back(std::move(needle), std::move(reply));
}

void FakeHttp::serve_file(std::string needle, const std::filesystem::path& name) {
    std::ifstream in(std::filesystem::path(VORNELOK_SOURCE_DIR) / "tests/data" / name, std::ios::binary);
    if (!in) throw std::runtime_error("fake http: no file " + name.string());
    std::ostringstream body;
    body << in.rdbuf();
    serve(std::move(needle), Reply{200, body.str()});
}

std::vector<FakeHttp::Request> FakeHttp::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void FakeHttp::loop() {
    auto last = std::chrono::steady_clock::now();
    while (!stop_ && std::chrono::steady_clock::now() - last < kIdleLimit) {
        pollfd fd{listener_, POLLIN, 0};
        if (::poll(&fd, 1, kPollMillis) <= 0) continue;
        int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        answer(client);
        ::close(client);
        last = std::chrono::steady_clock::now();
    }
}

void FakeHttp::answer(int client) {
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
        pollfd fd{client, POLLIN, 0};
        // The limit applies to each wait for bytes, not to the whole request. A request cut short
        // is dropped unrecorded.
        if (::poll(&fd, 1, kReadMillis) <= 0) return;
        ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) return;
        head.append(buffer, static_cast<size_t>(n));
    }
    size_t space = head.find(' ');
    size_t second = head.find(' ', space + 1);
    // For "GET /a?b HTTP/1.1" the spaces are at 3 and 8, which gives the four characters "/a?b".
    Request request{head.substr(space + 1, second - space - 1), header(head, "User-Agent")};
    Reply reply{404, "not found"};
    {
        std::lock_guard lock(mutex_);
        // Recorded before the answer is sent, so a client holding its answer finds the request in
        // requests().
        requests_.push_back(request);
        for (const auto& [needle, candidate] : replies_) {
            if (request.target.find(needle) != std::string::npos) {
                reply = candidate;
                break;
            }
        }
    }
    std::string response = fmt::format("HTTP/1.1 {} {}\r\nContent-Type: text/html; charset=utf-8\r\n"
                                       "Content-Length: {}\r\nConnection: close\r\n\r\n{}",
                                       reply.status, reason(reply.status), reply.body.size(), reply.body);
    std::string_view rest = response;
    while (!rest.empty()) {
        // send() may take only part of the data, and MSG_NOSIGNAL keeps a client that hung up from
        // killing the process with SIGPIPE.
        ssize_t n = ::send(client, rest.data(), rest.size(), MSG_NOSIGNAL);
        if (n <= 0) return;
        rest.remove_prefix(static_cast<size_t>(n));
    }
}

}  // namespace vornelok::testing
