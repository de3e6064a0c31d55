// Test support: a data folder holding a copy of a database, and the window's command table run on
// it by processes of a given number of threads (VORNELOK_WORKERS standing in for the machine's
// processors).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "app/commands/dispatch.hpp"
#include "app/state.hpp"
#include "core/date.hpp"
#include "core/store/schema.hpp"
#include "core/testing/db.hpp"

namespace vornelok::testing {

// An environment variable set for the life of the value.
class Env {
public:
    Env(const char* name, std::string value) : name_(name) { ::setenv(name, value.c_str(), 1); }
    ~Env() { ::unsetenv(name_); }
    Env(const Env&) = delete;
    Env& operator=(const Env&) = delete;

private:
    const char* name_;
};

struct Call {
    std::string command;
    std::string args;
};

// `text` as an SQL string literal.
inline std::string sql_text(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

class CommandFolder {
public:
    explicit CommandFolder(const std::filesystem::path& database) {
        std::filesystem::create_directories(dir_.path() / "data");
        std::filesystem::copy_file(database, file());
    }

    std::filesystem::path file() const { return dir_.path() / "data" / "vornelok.db"; }

    void sql(const std::string& statements) {
        auto db = store::schema::connect(file());
        ASSERT_TRUE(db) << db.error();
        auto done = db->exec(statements);
        ASSERT_TRUE(done) << done.error() << "\n" << statements.substr(0, 2000);
    }

    // The reply (or the error, marked) of each call, in a process whose threads are `workers`.
    std::vector<std::string> answers(state::AppState& state, const std::vector<Call>& calls, std::size_t workers) {
        Env data("VORNELOK_DATA", dir_.path().string());
        Env threads("VORNELOK_WORKERS", std::to_string(workers));
        std::vector<std::string> out;
        for (const Call& c : calls) {
            auto got = commands::dispatch::call(state, c.command, c.args);
            out.push_back(got ? *got : "ошибка: " + got.error());
        }
        return out;
    }

    // The same in a new process.
    std::vector<std::string> fresh(const std::vector<Call>& calls, std::size_t workers) {
        state::AppState state{today()};
        return answers(state, calls, workers);
    }

    static state::Options today() {
        return state::Options{.startup = {}, .today = *date::parse_ymd("2025-01-01"), .emit = {}};
    }

private:
    TempDir dir_;
};

}  // namespace vornelok::testing
