#include "core/store/patience.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <memory>

#include "core/store/schema.hpp"
#include "core/store/startup.hpp"
#include "core/testing/db.hpp"

namespace vornelok::store::patience {
namespace {

namespace fs = std::filesystem;

constexpr Milliseconds kTotal{15'000};

// A budget whose waits pass no time: it only adds up what it would have slept.
struct Counted {
    Milliseconds waited{0};
    std::shared_ptr<Budget> budget() {
        return std::make_shared<Budget>(kTotal, [this](Milliseconds stretch) {
            waited += stretch;
            return stretch;
        });
    }
};

// A database that another connection holds with "BEGIN EXCLUSIVE": nobody else may even read.
class Held : public ::testing::Test {
protected:
    void SetUp() override {
        auto created = schema::connect(database());
        ASSERT_TRUE(created) << created.error();
        auto holder = schema::connect(database());
        ASSERT_TRUE(holder) << holder.error();
        holder_.emplace(std::move(*holder));
        ASSERT_TRUE(holder_->exec("BEGIN EXCLUSIVE"));
    }

    fs::path database() const { return dir_.path() / "data" / "vornelok.db"; }

    testing::TempDir dir_;
    std::optional<sqlite::Connection> holder_;
};

// Every connection of one piece of work draws on one budget: the first spends it waiting, the
// ones after it give up at once; the next piece of work has a budget of its own.
TEST_F(Held, TheConnectionsOfOneScopeWaitOnceInAll) {
    for (int work = 0; work < 2; ++work) {
        SCOPED_TRACE(work);
        Counted clock;
        Scope scope(clock.budget());
        auto writer = schema::connect(database());
        ASSERT_FALSE(writer);
        EXPECT_EQ(writer.error(), "база: database is locked");
        EXPECT_EQ(clock.waited, kTotal);
        auto reader = schema::open_readonly(database());
        ASSERT_FALSE(reader);
        EXPECT_EQ(reader.error(), "база: database is locked");
        EXPECT_EQ(clock.waited, kTotal);
    }
}

// A scope opened inside another one (a command run by a caller that counts its start-up with it)
// waits out of the outer budget.
TEST_F(Held, AnInnerScopeJoinsTheOuterOne) {
    Counted outer, inner;
    Scope command(outer.budget());
    ASSERT_FALSE(schema::connect(database()));
    {
        Scope nested(inner.budget());
        ASSERT_FALSE(schema::open_readonly(database()));
    }
    EXPECT_EQ(outer.waited, kTotal);
    EXPECT_EQ(inner.waited, Milliseconds(0));
}

// A start that finds the folder held by another start waits for it out of the same budget as for
// the database: one wait in all.
TEST_F(Held, TheStartUpLockDrawsOnTheSameBudget) {
    ASSERT_TRUE(holder_->exec("ROLLBACK"));
    int folder = ::open(database().parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    ASSERT_EQ(::flock(folder, LOCK_EX), 0);
    Counted clock;
    {
        Scope scope(clock.budget());
        auto started = startup::prepare(database(), dir_.path() / "registry.json", "1.0.0");
        ASSERT_FALSE(started);
        EXPECT_EQ(started.error(), "база: database is locked");
        EXPECT_EQ(clock.waited, kTotal);
        ASSERT_TRUE(holder_->exec("BEGIN EXCLUSIVE"));
        EXPECT_FALSE(schema::open_readonly(database()));
        EXPECT_EQ(clock.waited, kTotal);
    }
    ::close(folder);
}

}  // namespace
}  // namespace vornelok::store::patience
