// `vrk import` end to end for the Alfa-Bank, T-Bank, Yandex Bank and Ozon Bank statement
// fixtures: each goes into a fresh data directory whose registry knows its contract, is stored
// with its operations (and the T-Bank available balance as a snapshot), and a second import of
// the same file is already known.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/store/schema.hpp"
#include "core/sys/process.hpp"
#include "core/testing/db.hpp"
#include "tools/pdf_fixture/fixture.hpp"

namespace vornelok::vrk_import_formats_test {
namespace {

namespace fs = std::filesystem;

// Reads in binary mode so the bytes compare exactly; a file that cannot be opened gives an empty
// string, not an error.
std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// One bank's case. The bank string does three jobs: the fixture's folder under
// tests/data/statements, the bank in the registry, and the first half of the account folder, so
// "alfa" gives "alfa/schet".
struct Fixture {
    std::string_view bank;
    std::string_view contract;
    std::int64_t operations;
    std::optional<std::string_view> snapshot;  // the stated balance lies before the formation date: the day before it
    // 850000 is 8,500.00 roubles. It is 0 where the fixture has no snapshot, and the snapshot
    // query then expects no row.
    std::int64_t snapshot_amount;              // kopecks
};

class VrkImportFormats : public ::testing::TestWithParam<Fixture> {
protected:
    void SetUp() override {
        const auto& f = GetParam();
        data_ = dir_.path() / "data-dir";
        fs::create_directories(data_ / "statement");
        ::setenv("VORNELOK_DATA", data_.c_str(), 1);
        folder_ = fmt::format("{}/schet", f.bank);
        // The stream is a temporary, so the registry is flushed and closed at the end of this
        // statement, before any import starts. The extra braces around the account make "accounts"
        // an array of one object.
        std::ofstream(data_ / "statement" / "registry.json") << nlohmann::json{
            {"owner", {{"label", "Я"}}},
            {"accounts", {{{"folder", folder_}, {"bank", f.bank}, {"name", "Счёт"}, {"number", f.contract}}}}};
        pdf_ = dir_.path() / "march.pdf";
        auto json = read(fs::path(VORNELOK_SOURCE_DIR) / "tests/data/statements" / f.bank / "march.json");
        auto rendered = pdf_fixture::render_file(json, pdf_);
        // A fatal failure in SetUp keeps the test body from running, so no import is tried on a
        // PDF that was not rendered.
        ASSERT_TRUE(rendered) << rendered.error();
    }

    // Runs the real binary as a child process, which finds the data directory through the variable
    // set in SetUp. The whole output is parsed as one JSON document, so a second reply would be a
    // parse error; a child that did not start gives a null value.
    nlohmann::json import_once() {
        auto out = sys::run(sys::Command{(fs::path(std::getenv("VORNELOK_BIN")) / "vrk").string(), {"import", pdf_.string()}});
        EXPECT_TRUE(out) << out.error();
        if (!out) return {};
        EXPECT_EQ(out->exit.code, 0) << out->err;
        return nlohmann::json::parse(out->out);
    }

    // Answers -1 when the database or query fails, a value no row count can equal, so the caller's
    // comparison fails as well.
    std::int64_t count(const std::string& sql) {
        auto db = store::schema::open_readonly(data_ / "data" / "vornelok.db");
        EXPECT_TRUE(db) << db.error();
        if (!db) return -1;
        auto q = db->prepare(sql);
        EXPECT_TRUE(q) << q.error();
        if (!q) return -1;
        EXPECT_TRUE(q->step().value_or(false));
        return q->integer(0).value_or(-1);
    }

    testing::TempDir dir_;
    fs::path data_;
    fs::path pdf_;
    std::string folder_;
};

TEST_P(VrkImportFormats, StoresTheStatementAndThenKnowsIt) {
    const auto& f = GetParam();
    // The filed name is made of the first and last day of the statement's period, and is relative
    // to the statement folder.
    auto filed = fmt::format("{}/2024-03-01_2024-03-31.pdf", folder_);

    auto first = import_once();
    EXPECT_EQ(first["ok"], true) << first.dump();
    EXPECT_EQ(first["message"], fmt::format("→ {}", filed));
    EXPECT_EQ(first["added"], f.operations);
    EXPECT_EQ(first["known"], false);
    if (f.snapshot) {
        EXPECT_EQ(first["snapshot"], *f.snapshot);
    } else {
        EXPECT_TRUE(first["snapshot"].is_null());
    }
    // The filed copy must match the user's PDF byte for byte.
    EXPECT_EQ(read(data_ / "statement" / filed), read(pdf_));
    EXPECT_EQ(count(fmt::format("SELECT count(*) FROM operation WHERE account = '{}'", folder_)), f.operations);
    EXPECT_EQ(count(fmt::format("SELECT count(*) FROM statement WHERE account = '{}' AND contract = '{}' AND "
                                "period_from = '2024-03-01' AND created = '2024-04-01'",
                                folder_, f.contract)),
              1);
    // For T-Bank this looks for 850000 and expects one row; for the others it looks for 0 and
    // expects none.
    EXPECT_EQ(count(fmt::format("SELECT count(*) FROM snapshot WHERE account = '{}' AND amount = {}", folder_,
                                f.snapshot_amount)),
              f.snapshot ? 1 : 0);

    auto again = import_once();
    EXPECT_EQ(again["message"], fmt::format("уже в базе → {}", filed));
    EXPECT_EQ(again["known"], true);
    EXPECT_EQ(again["added"], 0);
    // These totals need no account filter: each case has its own temporary directory, so this one
    // statement is all the database holds.
    EXPECT_EQ(count("SELECT count(*) FROM statement"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM operation"), f.operations);
}

// GoogleTest does not accept a hyphen in a parameter name, so the name function turns "t-bank"
// into "tbank"; the other banks' strings serve as they are.
INSTANTIATE_TEST_SUITE_P(Fixtures, VrkImportFormats,
                         ::testing::Values(Fixture{"alfa", "40817810104560012345", 6, std::nullopt, 0},
                                           Fixture{"t-bank", "40817810300012345678", 6, "2024-03-30", 850000},
                                           Fixture{"yandex", "40817810500001234567", 6, std::nullopt, 0},
                                           Fixture{"ozon", "40817810900001234567", 7, std::nullopt, 0}),
                         [](const auto& info) { return std::string(info.param.bank == "t-bank" ? "tbank" : info.param.bank); });

}  // namespace
}  // namespace vornelok::vrk_import_formats_test
