// Every statement fixture of every format through `vrk import`, as a user would run it: a fresh
// data directory whose registry knows the statement's contract stores it with all its
// operations and files the PDF under the account; importing the same file again changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/store/schema.hpp"
#include "core/sys/process.hpp"
#include "core/testing/child_leaks.hpp"
#include "core/testing/db.hpp"
#include "tools/pdf_fixture/fixture.hpp"

namespace vornelok::vrk_import_fixtures_test {
namespace {

namespace fs = std::filesystem;

// The ending of the files that hold expected results. They end in `.json` too, so `fixtures()` has
// to leave them out by this longer suffix.
constexpr std::string_view kExpected = ".statement.json";

// A file that can't be opened reads as an empty string; for an expected-result file, the JSON
// parser then throws.
std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

std::vector<fs::path> fixtures() {
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(VORNELOK_SOURCE_DIR) / "tests/data/statements")) {
        auto name = entry.path().filename().string();
        if (entry.is_regular_file() && name.ends_with(".json") && !name.ends_with(kExpected)) found.push_back(entry.path());
    }
    // Directory iteration has no specified order; sorting makes runs and their traces repeatable.
    std::ranges::sort(found);
    return found;
}

// Runs the real `vrk` binary and returns its standard output as JSON. If the process can't be
// started the result is null; output that isn't JSON gives a discarded value instead of an
// exception here.
nlohmann::json import(const fs::path& pdf) {
    auto out = sys::run(sys::Command{(fs::path(std::getenv("VORNELOK_BIN")) / "vrk").string(), {"import", pdf.string()}});
    EXPECT_TRUE(out) << out.error();
    if (!out) return {};
    EXPECT_EQ(out->exit.code, 0) << out->out << out->err;
    return nlohmann::json::parse(out->out, nullptr, false);
}

// Counts straight from the database instead of trusting the command's reply. Any failure gives -1,
// which can't be mistaken for an account with zero operations.
std::int64_t stored_operations(const fs::path& data, const std::string& folder) {
    auto db = store::schema::open_readonly(data / "data" / "vornelok.db");
    if (!db) return -1;
    auto query = db->prepare("SELECT count(*) FROM operation WHERE account = ?");
    if (!query || !query->bind_all(folder) || !query->step().value_or(false)) return -1;
    return query->integer(0).value_or(-1);
}

TEST(VrkImportFixtures, EveryFormatIsStoredOnceAndThenKnown) {
    testing::ChildLeakChecks leaks;  // this scenario's calls end with a leak scan
    auto all = fixtures();
    ASSERT_FALSE(all.empty());
    for (const fs::path& fixture : all) {
        SCOPED_TRACE(fixture.string());
        fs::path expected_file = fixture;
        // Drops `.json`, then appends without a path separator: `january.json` becomes
        // `january.statement.json`.
        expected_file.replace_extension().concat(kExpected);
        auto expected = nlohmann::json::parse(read(expected_file));
        std::string bank = expected["bank"];
        std::string folder = bank + "/schet";
        auto operations = static_cast<std::uint64_t>(expected["operations"].size());

        // Declared inside the loop, so each fixture starts with no database and can't be taken for
        // one already imported.
        testing::TempDir dir;
        fs::path data = dir.path() / "data-dir";
        fs::create_directories(data / "statement");
        ::setenv("VORNELOK_DATA", data.c_str(), 1);
        // The temporary stream closes at the end of this statement, so the registry is completely
        // written before `vrk` starts. The contract number comes from the expected results, which
        // ties the statement to this account.
        std::ofstream(data / "statement" / "registry.json") << nlohmann::json{
            {"owner", {{"label", "Я"}}},
            {"accounts", {{{"folder", folder}, {"bank", bank}, {"name", "Счёт"}, {"number", expected["contract"]}}}}};
        fs::path pdf = dir.path() / "statement.pdf";
        auto rendered = pdf_fixture::render_file(read(fixture), pdf);
        ASSERT_TRUE(rendered) << rendered.error();

        auto first = import(pdf);
        EXPECT_EQ(first["ok"], true) << first.dump();
        EXPECT_EQ(first["known"], false);
        EXPECT_EQ(first["added"], operations);
        // A reply without a text message becomes an empty string, so the check below fails and
        // prints it instead of `get` throwing.
        std::string message = first["message"].is_string() ? first["message"].get<std::string>() : "";
        ASSERT_TRUE(message.starts_with(fmt::format("→ {}/", folder))) << message;
        // `size()` counts bytes: the arrow takes three in UTF-8 and the space one, so four are cut
        // and a path relative to the `statement` folder remains.
        std::string filed = message.substr(std::string_view("→ ").size());
        EXPECT_EQ(read(data / "statement" / filed), read(pdf));
        EXPECT_EQ(stored_operations(data, folder), static_cast<std::int64_t>(operations));

        auto again = import(pdf);
        // The second reply has to name the same filed path as the first, so a second copy filed
        // under another name would fail here.
        EXPECT_EQ(again["message"], "уже в базе → " + filed) << again.dump();
        EXPECT_EQ(again["added"], 0);
        // Counting again catches duplicate rows even if the reply claims nothing was added.
        EXPECT_EQ(stored_operations(data, folder), static_cast<std::int64_t>(operations));
    }
}

}  // namespace
}  // namespace vornelok::vrk_import_fixtures_test
