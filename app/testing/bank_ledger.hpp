// Test support: a data folder whose ledger holds T-Bank statements rendered from the March
// fixture with one contract per account, each arranged to give one case of the bank's plan:
//   t-bank/black    "Black"       planned (the bank's number 5012345678)
//   t-bank/gone     "Удалённая"   its newest statement file deleted
//   t-bank/nofile   "Без файла"   no stored file path
//   t-bank/nonumber "Без номера"  the filed file is a statement without the bank's number
//   t-bank/old      "Старый"      archived (the bank's number 5000000044)
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/import.hpp"
#include "app/state.hpp"
#include "core/paths.hpp"
#include "core/store/schema.hpp"
#include "core/testing/db.hpp"
#include "tools/pdf_fixture/fixture.hpp"

namespace vornelok::testing {

inline std::string read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::string base64(std::string_view bytes) {
    constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t at = 0; at < bytes.size(); at += 3) {
        std::size_t n = std::min<std::size_t>(3, bytes.size() - at);
        std::uint32_t chunk = 0;
        for (std::size_t i = 0; i < 3; ++i) chunk = (chunk << 8) | (i < n ? static_cast<unsigned char>(bytes[at + i]) : 0u);
        for (std::size_t i = 0; i < 4; ++i) out += i <= n ? kAlphabet[(chunk >> (18 - 6 * i)) & 63] : '=';
    }
    return out;
}

// The March T-Bank statement of contract "40817810300012345678" with the bank's number
// "5012345678", moved to another contract and number (and made on another day).
inline std::string tbank_pdf(std::string_view contract_tail, std::string_view number,
                             std::string_view created = "01.04.2024") {
    auto json = read_file(std::filesystem::path(VORNELOK_SOURCE_DIR) / "tests/data/statements/t-bank/march.json");
    auto swap = [&](std::string_view from, std::string_view to) {
        for (auto at = json.find(from); at != std::string::npos; at = json.find(from, at + to.size())) json.replace(at, from.size(), to);
    };
    swap("40817810300012345678", fmt::format("408178103000{}", contract_tail));
    swap("5012345678", number);
    swap("01.04.2024", created);
    auto pdf = pdf_fixture::render(json);
    EXPECT_TRUE(pdf) << pdf.error();
    return pdf.value_or("");
}

class BankLedger {
public:
    BankLedger() {
        data_ = dir_.path() / "data-dir";
        ::setenv("VORNELOK_DATA", data_.c_str(), 1);
        std::filesystem::create_directories(data_ / "statement");
        auto accounts = nlohmann::json::array();
        for (const auto& [folder, name, tail, archived] : kAccounts) {
            accounts.push_back({{"folder", folder}, {"bank", "t-bank"}, {"name", name},
                                {"number", fmt::format("408178103000{}", tail)}, {"archived", archived}});
        }
        std::ofstream(data_ / "statement" / "registry.json") << nlohmann::json{{"owner", {{"label", "Я"}}}, {"accounts", accounts}};
        auto prepared = state::prepare();
        EXPECT_TRUE(prepared) << prepared.error();
        for (const auto& [folder, name, tail, archived] : kAccounts) {
            auto pdf = tbank_pdf(tail, fmt::format("50000000{}", tail.substr(6)));
            if (folder == std::string_view("t-bank/black")) pdf = tbank_pdf(tail, "5012345678");
            auto reply = commands::import::import_bytes([] {}, name, "march.pdf",
                                                        std::vector<unsigned char>(pdf.begin(), pdf.end()));
            EXPECT_TRUE(reply.ok) << reply.message;
            filed_.push_back(data_ / "statement" / reply.message.substr(std::string_view("→ ").size()));
        }
        std::filesystem::remove(filed_[1]);
        exec("UPDATE statement SET file_path = NULL WHERE account = 't-bank/nofile'");
        auto alfa = pdf_fixture::render_file(read_file(std::filesystem::path(VORNELOK_SOURCE_DIR) / "tests/data/statements/alfa/march.json"), filed_[3]);
        EXPECT_TRUE(alfa) << alfa.error();
    }

    void exec(const std::string& sql) {
        auto db = store::schema::connect(paths::database());
        ASSERT_TRUE(db) << db.error();
        auto done = db->exec(sql);
        ASSERT_TRUE(done) << done.error();
    }

    // The statement of the planned account as the bank would send it.
    std::string black_pdf() const { return read_file(filed_[0]); }
    const std::filesystem::path& data() const { return data_; }

    struct Account {
        std::string_view folder, name, tail;
        bool archived;
    };
    static constexpr Account kAccounts[] = {
        {"t-bank/black", "Black", "12345678", false},
        {"t-bank/gone", "Удалённая", "00000022", false},
        {"t-bank/nofile", "Без файла", "00000011", false},
        {"t-bank/nonumber", "Без номера", "00000033", false},
        {"t-bank/old", "Старый", "00000044", true},
    };

private:
    TempDir dir_;
    std::filesystem::path data_;
    std::vector<std::filesystem::path> filed_;
};

}  // namespace vornelok::testing
