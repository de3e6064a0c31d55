#include "core/store/import.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>

#include <sodium.h>

namespace vornelok::store::import {
namespace {

namespace fs = std::filesystem;

Date ymd(int y, unsigned m, unsigned d) { return Date(std::chrono::year(y), std::chrono::month(m), std::chrono::day(d)); }

std::string sha256_text(std::string_view text) {
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(text.data()), text.size());
    return hex(digest);
}

statement::Operation purchase() {
    auto op = statement::Operation::make(ymd(2024, 1, 5), *Decimal::parse("-1500.00"), " Покупка | MAGAZIN ");
    return op;
}

TEST(Fingerprint, HashesTheEightFieldsExactly) {
    struct Case { std::string_view name; statement::Operation op; std::string_view text; };
    auto full = purchase();
    full.book_date = ymd(2024, 1, 6);
    full.time = "12:30";
    full.op_amount = *Decimal::parse("-15.5");
    full.op_currency = "USD";
    full.doc_id = "A-1";
    full.card = "1234";            // not part of the key
    full.kind = "card_purchase";   // not part of the key
    auto half = statement::Operation::make(ymd(2024, 2, 29), *Decimal::parse("0.50"), "");
    auto whole = statement::Operation::make(ymd(2024, 2, 29), *Decimal::parse("7"), "x");
    for (const auto& c : std::initializer_list<Case>{
             {"absent fields", purchase(), "2024-01-05|None|None|-1500.00|None|None|None| Покупка | MAGAZIN "},
             {"every field", full, "2024-01-05|2024-01-06|12:30|-1500.00|-15.5|USD|A-1| Покупка | MAGAZIN "},
             {"fraction below one", half, "2024-02-29|None|None|0.50|None|None|None|"},
             {"no fraction", whole, "2024-02-29|None|None|7|None|None|None|x"},
         }) {
        SCOPED_TRACE(c.name);
        auto got = fingerprint(c.op);
        EXPECT_EQ(got.size(), 64u);
        EXPECT_EQ(got, sha256_text(c.text));
    }
}

TEST(Fingerprint, KnownDigestOfTheStoredForm) {
    // The fingerprint is a stored key; pin one digest so the text form can never drift.
    EXPECT_EQ(sha256_text("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    auto a = purchase();
    auto b = purchase();
    b.description = "Покупка | MAGAZIN";
    EXPECT_NE(fingerprint(a), fingerprint(b));
    b = purchase();
    b.amount = *Decimal::parse("-1500.0");
    EXPECT_NE(fingerprint(a), fingerprint(b));
}

TEST(Hex, TwoLowercaseDigitsPerByte) {
    const unsigned char bytes[] = {0x00, 0x0f, 0xa0, 0xff};
    EXPECT_EQ(hex(bytes), "000fa0ff");
    EXPECT_EQ(hex(std::span<const unsigned char>()), "");
}

TEST(Sha256File, HashesBytesOrNamesThePath) {
    auto dir = fs::temp_directory_path() / "vornelok-sha256-file";
    fs::create_directories(dir);
    auto file = dir / "a.pdf";
    std::ofstream(file, std::ios::binary) << "abc";
    auto got = sha256_file(file);
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(*got, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    auto missing = sha256_file(dir / "missing.pdf");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), (dir / "missing.pdf").string() + ": No such file or directory");

    auto folder = sha256_file(dir);
    ASSERT_FALSE(folder);
    EXPECT_TRUE(folder.error().starts_with(dir.string() + ": ")) << folder.error();
    fs::remove_all(dir);
}

TEST(CoveredTo, FormationDateOnlyWhenEarlier) {
    statement::Statement s;
    s.period_from = ymd(2024, 1, 1);
    s.period_to = ymd(2024, 1, 31);
    EXPECT_EQ(covered_to(s), ymd(2024, 1, 31));
    s.created = ymd(2024, 1, 15);
    EXPECT_EQ(covered_to(s), ymd(2024, 1, 15));
    s.created = ymd(2024, 1, 31);
    EXPECT_EQ(covered_to(s), ymd(2024, 1, 31));
    s.created = ymd(2024, 2, 2);
    EXPECT_EQ(covered_to(s), ymd(2024, 1, 31));
}

}  // namespace
}  // namespace vornelok::store::import
