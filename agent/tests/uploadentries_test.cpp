// The upload-entry table: one holder per hash unless the stream keys match, the second
// connection refused after about a second, removal when free, and the temporary files that
// sweeps and the table's end delete.
#include "endpoints/uploadentries.h"

#include "support/agenttest.h"

#include <vimu/timer.h>

#include <filesystem>
#include <thread>

using Durnavel::UploadEntries;
using Durnavel::UploadEntry;

namespace {

class UploadEntriesTest : public AgentTest::Fixture {};

tcrypt::Hash hashOf(const char* text) { return tcrypt::Hash::calc(text, std::strlen(text)); }

TEST_F(UploadEntriesTest, OneHolderUnlessTheStreamKeysMatch)
{
    UploadEntries table;
    UploadEntry* first = table.acquire(hashOf("a"), 0);
    ASSERT_NE(first, nullptr);
    const Vimu::Timer started;
    EXPECT_EQ(table.acquire(hashOf("a"), 0), nullptr);
    EXPECT_GE(started.elapsedSec(), 0.9);
    EXPECT_TRUE(first->concurrentRequest);
    // Another hash is another entry.
    UploadEntry* other = table.acquire(hashOf("b"), 0);
    ASSERT_NE(other, nullptr);
    table.release(other, true);
    table.release(first, false);
    EXPECT_EQ(table.size(), 1u);

    // The streams of one multi-stream upload share the entry.
    UploadEntry* s1 = table.acquire(hashOf("c"), 7);
    UploadEntry* s2 = table.acquire(hashOf("c"), 7);
    ASSERT_EQ(s1, s2);
    EXPECT_EQ(s1->users, 2);
    // Removal waits for the last user and leaves the files alone.
    write("temp.bin", "x");
    s1->tempPath = path("temp.bin");
    table.release(s1, true);
    EXPECT_EQ(table.size(), 2u);
    table.release(s2, false);
    EXPECT_EQ(table.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(file("temp.bin")));
}

TEST_F(UploadEntriesTest, ResumptionKeepsStateAndTheEndDeletesTemporaryFiles)
{
    write("part.bin", "0123");
    {
        UploadEntries table;
        UploadEntry* entry = table.acquire(hashOf("a"), 0);
        entry->tempPath = path("part.bin");
        entry->confirmedSize = 4;
        table.release(entry, false);
        // The next connection with the same file finds where the last one stopped.
        UploadEntry* again = table.acquire(hashOf("a"), 0);
        EXPECT_EQ(again->confirmedSize, 4);
        EXPECT_FALSE(again->concurrentRequest);
        table.release(again, false);
        table.sweep(false);
        EXPECT_TRUE(std::filesystem::exists(file("part.bin")));
    }
    EXPECT_FALSE(std::filesystem::exists(file("part.bin")));
    EXPECT_TRUE(logHas("Upload Entry removed"));
}

} // namespace
