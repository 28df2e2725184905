// Transfer tables: records turned into published tables (full entries, bare heads, moved
// tasks, unknown hashes), tables that readers hold, the hash index, percent and the speed
// meter.
#include "support/storagetest.h"

#include <idurno/iotable.h>

#include "transfer/taskdef.h"

#include <vimu/bufstream.h>
#include <vimu/timer.h>

#include <gtest/gtest.h>

using AgentTest::text;
using StorageTest::vs;

namespace {

class IOTableTest : public AgentTest::Fixture {};

using IDurno::TableHolder;

tcrypt::Hash numbered(int n)
{
    tcrypt::Hash hash;
    hash.words[0] = static_cast<std::uint32_t>(n);
    return hash;
}

// The body of a table record, written as the agent lays it out.
class Rows {
public:
    Rows& head(int n, std::uint32_t parts)
    {
        zOut.zPutData(numbered(n).words, 32);
        zOut << parts << std::uint32_t(0);
        return *this;
    }
    Rows& info(std::int64_t size, std::int32_t state, const char* owner, const char* folder, const char* name,
               const std::vector<std::pair<std::int64_t, const char*>>& files = {})
    {
        const char zeros[28] = {};
        zOut << std::int64_t(1700000000) << size << static_cast<std::int32_t>(files.size()) << state;
        zOut.zPutData(zeros, sizeof zeros);
        for (const char* s : {owner, folder, name, ""})
            zOut.putStr(vs(s), true);
        for (const auto& [time, fileName] : files) {
            const char pad[12] = {};
            zOut << time << std::int32_t(0);
            zOut.zPutData(pad, sizeof pad);
            zOut.putStr(vs(fileName), true);
            zOut.putStr(vs("ok"), true);
            zOut.putStr(vs(""), true);
        }
        return *this;
    }
    Rows& progress(std::int64_t done)
    {
        zOut << done << std::int32_t(5) << std::uint32_t(0);
        return *this;
    }
    Rows& full(int n, std::int64_t size, std::int64_t done, const char* name = "a.mov")
    {
        return head(n, 3).info(size, Durnavel::tsRun, "bob", "proj", name).progress(done);
    }
    void into(TableHolder& holder, std::uint64_t stamp)
    {
        Vimu::BufOut<1024> in(zPayload);
        holder.readTable(stamp, in);
    }

private:
    Vimu::Buffer<char, 1024> zPayload;
    Vimu::BufIn<1024> zOut{zPayload};
};

TEST_F(IOTableTest, FullEntriesThenBareHeads)
{
    TableHolder holder(IDurno::ioUploads);
    Rows().full(1, 100, 10).head(2, 3).info(50, Durnavel::tsReady, "ann", "p", "", {{5, "x"}, {9, "y"}}).progress(0).into(
        holder, 11);
    auto table = holder.publishedTable();
    ASSERT_EQ(table->size(), 2);
    EXPECT_EQ(text(table->task(0)->path()), "proj/a.mov");
    EXPECT_EQ(table->task(0)->state(), IDurno::tcTransferring);
    EXPECT_FLOAT_EQ(table->task(0)->percent(), 10.0f);
    EXPECT_EQ(table->task(0)->connectionFlags(), 5);
    EXPECT_EQ(text(table->task(1)->path()), "p/<unknown yet>");
    EXPECT_EQ(text(table->task(1)->name()), "");
    EXPECT_EQ(table->task(1)->fileCount(), 2);
    EXPECT_EQ(table->task(1)->newestFileTime(), 9);
    EXPECT_EQ(holder.lastStamp(), 11u);

    // Only the second task is left, named by its hash alone: it keeps what it had.
    Rows().head(2, 0).into(holder, 12);
    auto next = holder.publishedTable();
    ASSERT_EQ(next->size(), 1);
    EXPECT_EQ(text(next->task(0)->owner()), "ann");
    EXPECT_EQ(next->task(0)->size(), 50);
    // The table a reader held stays as it was.
    EXPECT_EQ(table->size(), 2);

    // A task that moved up keeps its data at the new place.
    Rows().full(3, 7, 0).head(2, 2).progress(25).into(holder, 13);
    auto moved = holder.publishedTable();
    ASSERT_EQ(moved->size(), 2);
    EXPECT_EQ(text(moved->task(1)->owner()), "ann");
    EXPECT_FLOAT_EQ(moved->task(1)->percent(), 50.0f);
    EXPECT_EQ(moved->find(numbered(2)), moved->task(1));
    EXPECT_EQ(moved->find(numbered(9)), nullptr);

    // No entries: an empty table.
    Rows().into(holder, 14);
    EXPECT_EQ(holder.publishedTable()->size(), 0);
}

TEST_F(IOTableTest, AnUnknownHashWithoutBothPartsResetsTheHolder)
{
    TableHolder holder(IDurno::ioDownloads);
    Rows().full(1, 10, 1).into(holder, 5);
    ASSERT_EQ(holder.publishedTable()->size(), 1);
    Rows().head(1, 0).head(4, 2).progress(3).into(holder, 6);
    EXPECT_EQ(holder.publishedTable()->size(), 0);
    EXPECT_EQ(holder.lastStamp(), 0u);
    // Nothing stayed: the known hash, named bare again, is unknown now.
    Rows().head(1, 0).into(holder, 7);
    EXPECT_EQ(holder.publishedTable()->size(), 0);

    // A record cut inside a text is dropped the same way.
    Rows().full(1, 10, 1).into(holder, 8);
    Vimu::Buffer<char, 1024> cut;
    Vimu::BufIn<1024> out(cut);
    out.zPutData(numbered(5).words, 32);
    out << std::uint32_t(1) << std::uint32_t(0) << std::int64_t(0);
    Vimu::BufOut<1024> in(cut);
    holder.readTable(9, in);
    EXPECT_EQ(holder.publishedTable()->size(), 0);
}

TEST_F(IOTableTest, AFileCountTheRecordCannotHoldIsRefused)
{
    TableHolder holder(IDurno::ioUploads);
    Rows().full(1, 10, 1).into(holder, 5);
    Vimu::Buffer<char, 1024> lying;
    Vimu::BufIn<1024> out(lying);
    const char zeros[28] = {};
    out.zPutData(numbered(2).words, 32);
    out << std::uint32_t(3) << std::uint32_t(0) << std::int64_t(0) << std::int64_t(10) << std::int32_t(0x7FFFFFF0)
        << std::int32_t(10);
    out.zPutData(zeros, sizeof zeros);
    for (int i = 0; i < 4; ++i)
        out.putStr(vs(""), true);
    Vimu::BufOut<1024> in(lying);
    holder.readTable(6, in);
    EXPECT_EQ(holder.publishedTable()->size(), 0);
    EXPECT_EQ(holder.lastStamp(), 0u);
}

TEST_F(IOTableTest, ARequestedResetWaitsForTheNetworkThread)
{
    TableHolder holder(IDurno::ioUploads);
    Rows().full(1, 10, 1).into(holder, 5);
    holder.requestReset();
    // Asked from another thread, it happens before the next record is read.
    EXPECT_EQ(holder.publishedTable()->size(), 1);
    Rows().head(1, 0).into(holder, 6);
    EXPECT_EQ(holder.publishedTable()->size(), 0);
}

TEST_F(IOTableTest, FindTakesTheFirstOfTwoTasksWithOneHash)
{
    IDurno::IOTableContainer table;
    table.append(IDurno::IOTaskInternal(numbered(1)));
    table.append(IDurno::IOTaskInternal(1, 0, vs("second"), 0, 0, 0, 0));
    table.append(IDurno::IOTaskInternal(numbered(1)));
    EXPECT_EQ(table.find(numbered(1)), table.task(0));
    table.resize(1);
    EXPECT_EQ(table.size(), 1);
    EXPECT_EQ(table.find(tcrypt::Hash()), nullptr);
    // A task of size 0 is 0 % whatever it did.
    EXPECT_FLOAT_EQ(IDurno::IOTaskInternal(2, 3, vs("x"), 0, 500, 0, 0).percent(), 0.0f);
}

TEST_F(IOTableTest, TheSpeedMeterMeasuresOverThreeSeconds)
{
    IDurno::SpeedMeter meter;
    const std::uint64_t second = Vimu::Timer::ticksInSec();
    const std::uint64_t t0 = 1000 * second;
    meter.feed(1000, t0);
    meter.feed(5000, t0 + second);
    EXPECT_DOUBLE_EQ(meter.speed(), 0.0);
    meter.feed(9000, t0 + 4 * second);
    EXPECT_NEAR(meter.speed(), 800.0, 1e-6);
    // Nothing moved: the speed stays.
    meter.feed(9000, t0 + 8 * second);
    EXPECT_NEAR(meter.speed(), 800.0, 1e-6);
    meter.feed(0, t0 + 9 * second);
    EXPECT_DOUBLE_EQ(meter.speed(), 0.0);
}

TEST_F(IOTableTest, StateClasses)
{
    struct Case {
        int state, taskClass;
    };
    for (const Case& c : {Case{10, 1}, Case{20, 2}, Case{40, 2}, Case{50, 2}, Case{70, 2}, Case{30, 3}, Case{60, 3},
                          Case{90, 4}, Case{80, 5}, Case{0x7FFFFFFF, 6}, Case{11, 6}})
        EXPECT_EQ(IDurno::taskClassOf(c.state), c.taskClass) << c.state;
}

} // namespace
