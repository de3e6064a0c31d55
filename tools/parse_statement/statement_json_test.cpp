// Statement fixtures: every tests/data/statements/BANK/NAME.json is rendered to a PDF, read back
// through format detection and its parser, and compared with NAME.statement.json beside it; the
// same PDFs rewritten as other producers and bank systems store them must read the same.
#include "tools/parse_statement/statement_json.hpp"

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <unistd.h>

#include "core/parsers.hpp"
#include "tools/pdf_fixture/fixture.hpp"

namespace vornelok::parse_statement {
namespace {

namespace fs = std::filesystem;

// This suffix itself ends in ".json", so fixtures() has to exclude it explicitly or expected files
// would be rendered as descriptions.
constexpr std::string_view kExpected = ".statement.json";

std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

void write(const fs::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// One way of storing the same document: object streams, linearisation, (un)compressed streams,
// the QDF form, and encryption as bank statements use it: an empty user password (so the file
// opens without asking) with an owner password that forbids copying and changes.
struct Rewrite {
    std::string_view name;
    // Whether the rewritten bytes must contain an /Encrypt entry; the test checks this in both
    // directions.
    bool encrypts;
    // A plain function pointer is enough because the lambdas in the table capture nothing. It runs
    // after the output is chosen and before write(), when the writer still accepts settings.
    void (*set)(QPDFWriter&);
};

constexpr auto kNoPrint = qpdf_r3p_none;

const Rewrite kRewrites[] = {
    {"object streams", false, [](QPDFWriter& w) { w.setObjectStreamMode(qpdf_o_generate); }},
    {"linearized", false, [](QPDFWriter& w) { w.setLinearization(true); }},
    {"uncompressed", false, [](QPDFWriter& w) { w.setStreamDataMode(qpdf_s_uncompress); }},
    {"compressed", false, [](QPDFWriter& w) { w.setStreamDataMode(qpdf_s_compress); }},
    {"qdf", false, [](QPDFWriter& w) { w.setQDFMode(true); }},
    {"AES-256", true, [](QPDFWriter& w) {
         w.setR6EncryptionParameters("", "owner", false, false, false, false, false, false, kNoPrint, true);
     }},
    {"AES-128", true, [](QPDFWriter& w) {
         // The last two flags encrypt the metadata and select AES; with the final one false, the
         // same call would produce RC4.
         w.setR4EncryptionParametersInsecure("", "owner", false, false, false, false, false, false, kNoPrint, true,
                                             true);
     }},
    {"RC4-128", true, [](QPDFWriter& w) {
         w.setR3EncryptionParametersInsecure("", "owner", false, false, false, false, false, false, kNoPrint);
     }},
    {"RC4-40", true, [](QPDFWriter& w) { w.setR2EncryptionParametersInsecure("", "owner", false, false, false, false); }},
};

// qpdf reports errors by throwing. Turning them into a Result lets the test print the text
// together with the fixture and rewrite names from its traces.
Result<std::string> rewritten(const std::string& pdf, const Rewrite& how) {
    try {
        QPDF in;
        // qpdf reads from this memory without copying it, so pdf must stay alive until write() is
        // done; the caller's string does.
        in.processMemoryFile("fixture", pdf.data(), pdf.size());
        QPDFWriter w(in);
        w.setOutputMemory();
        how.set(w);
        w.write();
        auto buffer = w.getBufferSharedPointer();
        // The size is passed explicitly because PDF bytes may contain zeros, and the string copies
        // them before the buffer is released.
        return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
    } catch (const std::exception& e) {
        return fail("{}", e.what());
    }
}

std::vector<fs::path> fixtures() {
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(VORNELOK_SOURCE_DIR) / "tests/data/statements")) {
        auto name = entry.path().filename().string();
        if (entry.is_regular_file() && name.ends_with(".json") && !name.ends_with(kExpected)) found.push_back(entry.path());
    }
    // Directory iteration has no defined order; sorting keeps the order of runs and their failures
    // stable.
    std::ranges::sort(found);
    return found;
}

TEST(StatementFixtures, ParseAsExpected) {
    auto all = fixtures();
    // Without this check an empty fixture folder would pass, since the loop below would have
    // nothing to compare.
    ASSERT_FALSE(all.empty());
    // One folder per process: test runs of several checkouts share the machine.
    auto dir = fs::temp_directory_path() / fmt::format("vornelok-statement-fixtures-{}", ::getpid());
    fs::create_directories(dir);
    for (const auto& fixture : all) {
        SCOPED_TRACE(fixture.string());
        auto expected_file = fixture;
        // For `a.json`, replace_extension() leaves `a` and concat makes `a.statement.json`.
        // Appending with `/` would add a path separator instead.
        expected_file.replace_extension().concat(kExpected);
        ASSERT_TRUE(fs::exists(expected_file));
        // The bank folder is part of the name, so fixtures with the same NAME under two banks get
        // separate PDFs.
        auto pdf = dir / fmt::format("{}-{}.pdf", fixture.parent_path().filename().string(), fixture.stem().string());
        auto rendered = pdf_fixture::render_file(read(fixture), pdf);
        ASSERT_TRUE(rendered) << rendered.error();
        auto statement = parsers::parse_pdf(pdf);
        ASSERT_TRUE(statement) << statement.error();
        auto want = nlohmann::ordered_json::parse(read(expected_file));
        // The expected file is parsed and dumped again, so its whitespace does not matter, but its
        // key order and the exact text of amounts do.
        EXPECT_EQ(to_json(*statement).dump(2), want.dump(2));
        EXPECT_TRUE(statement->reconcile().empty());
    }
    fs::remove_all(dir);
}

// Here the reference is the parse of the unmodified PDF, not the expected file: ParseAsExpected
// already covers that, and a failure here points at how the document is stored.
TEST(StatementFixtures, RewrittenPdfsReadTheSame) {
    auto dir = fs::temp_directory_path() / fmt::format("vornelok-statement-rewrites-{}", ::getpid());
    fs::create_directories(dir);
    for (const auto& fixture : fixtures()) {
        SCOPED_TRACE(fixture.string());
        auto pdf = pdf_fixture::render(read(fixture));
        ASSERT_TRUE(pdf) << pdf.error();
        auto original = dir / "original.pdf";
        write(original, *pdf);
        auto statement = parsers::parse_pdf(original);
        ASSERT_TRUE(statement) << statement.error();
        for (const auto& how : kRewrites) {
            SCOPED_TRACE(how.name);
            auto bytes = rewritten(*pdf, how);
            ASSERT_TRUE(bytes) << bytes.error();
            // Shows that the rewrite took effect. The search works on raw bytes because the
            // dictionary that holds /Encrypt is itself stored unencrypted.
            EXPECT_EQ(bytes->find("/Encrypt") != std::string::npos, how.encrypts);
            auto file = dir / "rewritten.pdf";
            // Each rewrite overwrites the same file, so it has to be parsed before the next one is
            // written.
            write(file, *bytes);
            auto reparsed = parsers::parse_pdf(file);
            ASSERT_TRUE(reparsed) << reparsed.error();
            EXPECT_EQ(to_json(*reparsed).dump(), to_json(*statement).dump());
        }
    }
    fs::remove_all(dir);
}

TEST(StatementJson, AbsentValuesAreNullAndAmountsKeepTheirScale) {
    statement::Statement s;
    s.bank = "sber";
    s.contract = "1";
    s.currency = "RUB";
    s.period_from = Date(std::chrono::year(2024), std::chrono::January, std::chrono::day(1));
    s.period_to = s.period_from;
    s.balance = statement::DatedBalance{s.period_from, *Decimal::parse("12.5")};
    s.operations.push_back(statement::Operation::make(s.period_from, *Decimal::parse("-3.10"), "x"));
    auto json = to_json(s);
    EXPECT_TRUE(json["created"].is_null());
    EXPECT_TRUE(json["count"].is_null());
    // The scale is kept both ways: 12.5 is not padded to 12.50, and -3.10 below does not lose its
    // zero.
    EXPECT_EQ(json["balance"].dump(), R"({"day":"2024-01-01","amount":"12.5"})");
    EXPECT_EQ(json["operations"][0]["amount"], "-3.10");
    EXPECT_TRUE(json["operations"][0]["book_date"].is_null());
    // Pins only the length of the fingerprint, so a change in how it is computed shows up in the
    // fixtures instead.
    EXPECT_EQ(json["operations"][0]["fp"].get<std::string>().size(), 64u);
}

}  // namespace
}  // namespace vornelok::parse_statement
