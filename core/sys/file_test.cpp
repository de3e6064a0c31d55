/*
 * Runs the file functions against real files in temporary folders. The tests cover a free name, a
 * taken name, a missing folder, a write cut off by a size limit, and placement by link or copy. A
 * taken name is a successful call that answers false, so each such test first asserts the result
 * and then looks at the value inside.
 */
#include "core/sys/file.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "core/testing/db.hpp"
#include "core/testing/size_limit.hpp"

namespace vornelok::sys {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

std::span<const unsigned char> bytes_of(std::string_view text) {
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

TEST(FileNew, WritesOnlyIntoAFreeName) {
    testing::TempDir dir;
    auto file = dir.path() / "a.pdf";
    auto first = write_new(file, bytes_of("первый"));
    ASSERT_TRUE(first) << first.error();
    EXPECT_TRUE(*first);
    auto second = write_new(file, bytes_of("второй"));
    ASSERT_TRUE(second) << second.error();
    EXPECT_FALSE(*second);
    // The refused second write must not have truncated or changed the first content.
    EXPECT_EQ(read(file), "первый");

    auto refused = write_new(dir.path() / "нет" / "b.pdf", bytes_of("x"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "No such file or directory");
}

TEST(FileNew, AFailedWriteLeavesNoFileBehind) {
    testing::TempDir dir;
    auto file = dir.path() / "big.pdf";
    // 65536 bytes against a limit of 1024, so the file has already been created when the write
    // fails and there is something to clean up.
    std::string big(64 * 1024, 'x');
    {
        testing::SizeLimit limit(1024);
        auto written = write_new(file, bytes_of(big));
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error(), "File too large");
    }
    EXPECT_FALSE(fs::exists(file));
}

TEST(FileNew, PlacesASecondNameNeverOverAnotherFile) {
    testing::TempDir dir;
    auto file = dir.path() / "inbox.pdf";
    // The temporary stream closes at the end of this statement, so the content is on disk before
    // the file is placed.
    std::ofstream(file) << "выписка";
    auto target = dir.path() / "filed.pdf";
    auto placed = place_new(file, target);
    ASSERT_TRUE(placed) << placed.error();
    EXPECT_TRUE(*placed);
    EXPECT_EQ(read(target), "выписка");
    EXPECT_TRUE(fs::exists(file));

    auto other = dir.path() / "other.pdf";
    std::ofstream(other) << "другая";
    auto taken = place_new(other, target);
    ASSERT_TRUE(taken) << taken.error();
    EXPECT_FALSE(*taken);
    EXPECT_EQ(read(target), "выписка");

    // Across file systems the second name is a copy.
    auto shm = fs::path("/dev/shm");
    // The skip comes last, so the checks above have run even where this folder is absent.
    if (!fs::is_directory(shm)) GTEST_SKIP() << "no /dev/shm";
    // The process id keeps test runs going on at the same time from sharing this name.
    auto elsewhere = shm / fmt::format("vornelok-file-{}.pdf", ::getpid());
    std::ofstream(elsewhere) << "копия";
    auto copied = place_new(elsewhere, dir.path() / "copied.pdf");
    // Removed before the assertions, since a failed ASSERT returns at once and would leave the
    // file behind. The placed file must stay readable without it.
    fs::remove(elsewhere);
    ASSERT_TRUE(copied) << copied.error();
    EXPECT_TRUE(*copied);
    EXPECT_EQ(read(dir.path() / "copied.pdf"), "копия");
}

}  // namespace
}  // namespace vornelok::sys
