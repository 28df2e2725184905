// Storage path and URL helpers: file-name cleaning, URL templates, folder trees spelt as on
// disk, revision names, the name check of the catalog, hashing, appending blocks and the
// sweep of exiled files.
#include "transfer/storagepath.h"

#include "support/agenttest.h"

#include <vimu/asyncfile.h>
#include <vimu/datetime.h>
#include <vimu/file.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>

using namespace Durnavel;
using Vimu::Path;
using Vimu::String;

using AgentTest::text;

namespace {

class StoragePathTest : public AgentTest::Fixture {
protected:
    std::string today() const { return text(Vimu::TimeStamp::now().local().dateISOString()); }
};

TEST_F(StoragePathTest, SanitizeFileName)
{
    EXPECT_EQ(text(sanitizeFileName(String("a:b*c?.txt"))), "a_b_c_.txt");
    EXPECT_EQ(text(sanitizeFileName(String("x\\y/z<1>|\"q\".mov"))), "x_y_z_1___q_.mov");
    EXPECT_EQ(text(sanitizeFileName(String("plain name.txt"))), "plain name.txt");
}

TEST_F(StoragePathTest, ExpandUrlTemplate)
{
    struct Case {
        const char* url;
        const char* templ;
        std::string expected;
    };
    const Case cases[] = {
        {"proj/shots/a.mov", defaultThumbnailTemplate, "proj/thumb/" + today()},
        {"proj/shots/a.mov", "$(url[0])/$(url[1])/$(url[3])", "proj/shots"},
        // A URL never leads out of the storage root.
        {"../etc/passwd", "$(url[0])/x", "x"},
        {"..\\..\\etc", "$(url[0])/$(url[1])/$(url[2])/y", "etc/y"},
        {"a/b", "$(url[1])/./../$(url[0])", "b/a"},
        {"a", "x:y*z/$(url[0])", "x_y_z/a"},
        {"", "$(url[0])/$(date)", today()},
        // A URL is text, never a template of its own.
        {"$(url[0])$(url[0])/$(date)", "$(url[0])/$(url[1])", "$(url[0])$(url[0])/$(date)"},
        {"a", "$(unknown)/$(url[0])/$(unclosed", "a/$(unclosed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.url) + " | " + c.templ);
        EXPECT_EQ(text(expandUrlTemplate(String(c.url), String(c.templ))), c.expected);
    }
    EXPECT_EQ(text(expandUrlTemplate(String("a"), String("$(date_utc)"))),
              text(Vimu::TimeStamp::now().utc().dateISOString()));
}

TEST_F(StoragePathTest, EnsureDirTreeKeepsTheSpellingOnDisk)
{
    std::filesystem::create_directories(file("root/shots/abc"));
    EXPECT_EQ(text(ensureDirTree(path("root"), String("Shots/ABC"))), "shots/abc");
    EXPECT_FALSE(std::filesystem::exists(file("root/Shots")));
    EXPECT_EQ(text(ensureDirTree(path("root"), String("shots/New/deep"))), "shots/New/deep");
    EXPECT_TRUE(std::filesystem::is_directory(file("root/shots/New/deep")));
    EXPECT_EQ(text(ensureDirTree(path("fresh"), String("a/b"))), "a/b");
    EXPECT_TRUE(std::filesystem::is_directory(file("fresh/a/b")));

    const String placed = makeTemplatedPath(String("/tmp/in/x:y.mov"), path("root"), String("Shots/abc/a.mov"), true,
                                            String());
    EXPECT_EQ(text(placed), "shots/thumb/" + today() + "/x_y.mov");
}

TEST_F(StoragePathTest, StoragePathsAndRevisions)
{
    write("root/proj/clip.mov", "1");
    write("root/proj/clip.rev00.mov", "2");
    EXPECT_EQ(text(*makeStoragePath(path("root"), String("proj/clip.mov"))), file("root/proj/clip.rev01.mov"));
    EXPECT_EQ(text(*makeStoragePath(path("root"), String("proj/new.mov"))), file("root/proj/new.mov"));
    write("root/README", "3");
    EXPECT_EQ(text(*makeStoragePath(path("root"), String("README"))), file("root/README.rev00"));

    // Only a leading "/" makes a name a path of its own.
    EXPECT_EQ(text(*resolveStoragePath(path("root"), String(file("elsewhere").c_str()))), file("elsewhere"));
    EXPECT_TRUE(std::filesystem::is_directory(file("elsewhere")));
    EXPECT_EQ(text(*resolveStoragePath(path("root"), String("D:/data"))), file("root/D:/data"));
    EXPECT_EQ(text(*resolveStoragePath(path("root"), String("data"))), file("root/data"));

    const tcrypt::Hash hash = tcrypt::Hash::calc("x", 1);
    EXPECT_EQ(text(*makeTempFilePath(path("in"), String("a/b:c.mov"), hash)),
              file("in/b_c.mov.") + text(hash.asStr(Vimu::Base32)));
}

TEST_F(StoragePathTest, StorageNameCheck)
{
    for (const char* bad : {"", "/etc/passwd", "..", "../x", "a/../../x", "a/./b", "./a", "a/..", "\\etc\\x", "..\\x"}) {
        SCOPED_TRACE(bad);
        EXPECT_VIMU_ERROR(checkStorageName(String(bad)), 6005, nullptr);
    }
    EXPECT_VIMU_ERROR(checkStorageName(String(reinterpret_cast<const unsigned char*>("a\0b"), Vimu::StrCur(3, 3))), 6005,
                      nullptr);
    for (const char* good : {"a", "proj/2024-02-07/a.mov", "a..b/c", ".hidden/x", "a b/c d"}) {
        SCOPED_TRACE(good);
        EXPECT_NO_THROW(checkStorageName(String(good)));
        EXPECT_EQ(text(*storagePathUnder(path("root"), String(good))), file("root/" + std::string(good)));
    }
}

TEST_F(StoragePathTest, HashFile)
{
    // Sizes around the chunk: a multiple of 32 never ends the digest early.
    for (std::size_t size : {std::size_t(0), std::size_t(31), std::size_t(131072), std::size_t(131072 + 64),
                             std::size_t(300001)}) {
        SCOPED_TRACE(size);
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>(i * 7 + 3);
        write("h.bin", bytes);
        EXPECT_EQ(hashFile(path("h.bin"), nullptr), tcrypt::Hash::calc(bytes.data(), bytes.size()));
    }
    const Vimu::SyncEvent stop(true);
    EXPECT_VIMU_ERROR(hashFile(path("h.bin"), &stop), 6009, nullptr);
}

TEST_F(StoragePathTest, AppendReceivedBlock)
{
    Vimu::AioFile out(path("recv.bin"), true, false);
    out.create(true);
    tcrypt::Hash hash;
    std::int64_t offset = 0;
    const std::string block(64, 'a');
    EXPECT_TRUE(appendReceivedBlock(out, block.data(), 64, hash, offset));
    EXPECT_EQ(offset, 64);
    EXPECT_TRUE(appendReceivedBlock(out, block.data(), 0, hash, offset));
    EXPECT_FALSE(appendReceivedBlock(out, block.data(), 36, hash, offset));
    EXPECT_EQ(offset, 100);
    EXPECT_EQ(hash, tcrypt::Hash::calc(std::string(100, 'a').data(), 100));
    std::int64_t wrong = 10;
    EXPECT_VIMU_ERROR(appendReceivedBlock(out, block.data(), 32, hash, wrong), 1, nullptr);
    out.close();
    EXPECT_EQ(std::filesystem::file_size(file("recv.bin")), 100u);
}

TEST_F(StoragePathTest, RemoveExiledByLastUse)
{
    const std::uint64_t now = Vimu::File::ftimeNow(true);
    const std::uint64_t day = 86400ull * Vimu::File::ftimeTicksPerSec;
    struct Case {
        const char* name;
        int accessDays, writeDays;
        bool removed;
    };
    // The later of the two times counts: relatime mounts leave access times behind.
    const Case cases[] = {
        {"old/both.bin", 10, 10, true},
        {"old/read.bin", 1, 10, false},
        {"written.bin", 10, 1, false},
        {"deep/er/old.bin", 3, 4, true},
    };
    for (const Case& c : cases) {
        write("exile/" + std::string(c.name), "x");
        path("exile/" + std::string(c.name)).setTime(now - c.accessDays * day, now - c.writeDays * day);
    }
    EXPECT_EQ(removeExiled(path("exile"), 2 * 86400.0), 2);
    for (const Case& c : cases)
        EXPECT_EQ(std::filesystem::exists(file("exile/" + std::string(c.name))), !c.removed) << c.name;
    EXPECT_EQ(removeExiled(path("missing"), 1.0), 0);
}

TEST_F(StoragePathTest, ClearReadOnlySwitch)
{
    write("ro.txt", "x");
    ::chmod(file("ro.txt").c_str(), 0444);
    setClearReadOnlySwitch(false);
    clearReadOnly(path("ro.txt"));
    EXPECT_TRUE(path("ro.txt").isReadOnly());
    setClearReadOnlySwitch(true);
    clearReadOnly(path("ro.txt"));
    EXPECT_FALSE(path("ro.txt").isReadOnly());
    clearReadOnly(path("missing.txt"));
    setClearReadOnlySwitch(false);
}

} // namespace
