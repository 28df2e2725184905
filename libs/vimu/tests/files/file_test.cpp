// Vimu::File and Vimu::FileMMap: open modes and sharing, positions, locks across copies,
// the byte form, texts, time conversions and mapped windows.
#include <vimu/file.h>

#include "support/expecterror.h"
#include "support/scopedtz.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using Vimu::File;
using Vimu::FileMMap;
using Vimu::Path;
using Vimu::String;
using VimuTest::TempDir;
using VimuTest::text;

namespace {

std::string bytesOf(const Vimu::Buffer<char, 2048>& b) { return std::string(b.constData(), b.length()); }

// A file whose byte i is (i * 7 + i / 251) & 0xFF, so that every window differs.
std::string pattern(std::size_t size)
{
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        out[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return out;
}

// ---- Opening ----

TEST(File, OpenModes)
{
    TempDir dir;
    const Path missing = dir.path() / "missing";
    File f;
    EXPECT_FALSE(f.isOpen());
    try {
        f.open(missing, File::omReadWrite);
        ADD_FAILURE() << "no error";
    } catch (const Vimu::Error& e) {
        EXPECT_EQ(e.code(), 2);
        EXPECT_NE(text(e.msg()).find(text(*missing)), std::string::npos) << text(e.msg());
    }
    EXPECT_FALSE(f.isOpen());
    EXPECT_EQ(f.handle(), File::InvalidHandle);

    struct Case {
        int mode;
        std::size_t sizeAfter;
    };
    const Case cases[] = {
        {File::omOverwrite, 0},       // always empty
        {File::omCreateAlways, 10},   // keeps the content
        {File::omReadWriteAlways, 10},
        {File::omReadWrite, 10},
        {File::omRead, 10},
        {File::omWrite | File::omTruncate, 0},   // emptied, must exist
        {File::omRead | File::omTruncate, 10},   // no write access: nothing emptied
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        dir.write("ten", "0123456789");
        File g(dir.path() / "ten", c.mode);
        EXPECT_TRUE(g.isOpen());
        EXPECT_EQ(g.size(), static_cast<std::int64_t>(c.sizeAfter));
    }

    File created(dir.path() / "new", File::omOpenAlways);
    EXPECT_TRUE((dir.path() / "new").isFile());
    EXPECT_VIMU_ERROR(File(dir.path(), File::omRead), 21, nullptr);

    // Opening again lets the old descriptor go first (so it is free for the new one).
    const int before = created.handle();
    created.open(dir.path() / "ten", File::omRead);
    EXPECT_EQ(created.handle(), before);
    EXPECT_EQ(created.size(), 10);
    created.close();
    EXPECT_FALSE(created.isOpen());
    created.close();
    File::close(File::InvalidHandle);
    EXPECT_EQ(File::dup(File::InvalidHandle), File::InvalidHandle);
}

TEST(File, CreatedFilesModeAndDescriptorFlags)
{
    TempDir dir;
    const mode_t mask = umask(022);
    {
        File plain(dir.path() / "plain", File::omOverwrite);
        File secret(dir.path() / "secret", File::omOverwrite | File::omPrivate);
        EXPECT_EQ(fcntl(plain.handle(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
        const int raw = File::dup(plain.handle(), true);
        EXPECT_EQ(fcntl(raw, F_GETFD) & FD_CLOEXEC, 0);
        {
            // A File made from a raw descriptor holds a duplicate of its own.
            File wrapped(raw);
            EXPECT_NE(wrapped.handle(), raw);
            EXPECT_EQ(fcntl(wrapped.handle(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
        }
        EXPECT_EQ(fcntl(raw, F_GETFD) & FD_CLOEXEC, 0);
        File::close(raw);
    }
    umask(mask);
    struct stat st;
    ASSERT_EQ(stat(dir.file("plain").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    ASSERT_EQ(stat(dir.file("secret").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(File, ExclusiveOpenKeepsOthersOut)
{
    TempDir dir;
    dir.write("x", "data");
    const Path path = dir.path() / "x";
    {
        File only(path, File::omReadWrite | File::omExclusive);
        EXPECT_VIMU_ERROR(File(path, File::omRead), 32, nullptr);
        EXPECT_VIMU_ERROR(File(path, File::omRead | File::omExclusive), 32, nullptr);
        // A copy is the same open: it does not count as another.
        File copy(only);
        EXPECT_TRUE(copy.isOpen());
    }
    File shared(path, File::omRead);
    File another(path, File::omRead | File::omShareRead);
    EXPECT_VIMU_ERROR(File(path, File::omReadWrite | File::omExclusive), 32, nullptr);
    // A refused open must not have emptied the file.
    EXPECT_VIMU_ERROR(File(path, File::omOverwrite | File::omExclusive), 32, nullptr);
    EXPECT_EQ(dir.read("x"), "data");
}

// ---- Transfers and positions ----

TEST(File, PositionsAndSize)
{
    TempDir dir;
    File f(dir.path() / "f", File::omReadWriteAlways);
    EXPECT_EQ(f.write("0123456789", 10), 10u);
    EXPECT_EQ(f.tell(), 10);
    EXPECT_EQ(f.seek(3), 3);
    EXPECT_EQ(f.seek(0, File::seekEnd), 10);
    EXPECT_EQ(f.seek(-4, File::seekEnd), 6);
    EXPECT_EQ(f.seek(0, File::seekCurrent), 6);
    EXPECT_EQ(f.seek(2, File::seekCurrent), 8);
    EXPECT_EQ(f.seek(1, static_cast<File::SeekMode>(7)), 1);
    char two[2];
    EXPECT_EQ(f.read(two, 2), 2u);
    EXPECT_EQ(std::string(two, 2), "12");
    f.seek(0, File::seekEnd);
    EXPECT_EQ(f.read(two, 2), 0u);

    f.resize(0);
    EXPECT_EQ(f.size(), 0);
    EXPECT_EQ(f.tell(), 0);
    f.resize(5);
    EXPECT_EQ(f.size(), 5);
    EXPECT_EQ(f.tell(), 5);
    f.flush();

    // Copies are one open file: one position.
    File copy(f);
    EXPECT_NE(copy.handle(), f.handle());
    copy.seek(2);
    EXPECT_EQ(f.tell(), 2);
    File assigned;
    assigned = f;
    EXPECT_EQ(assigned.tell(), 2);

    File closed;
    EXPECT_VIMU_ERROR(closed.size(), 9, nullptr);
    EXPECT_VIMU_ERROR(closed.read(two, 2), 9, nullptr);
}

TEST(File, WholeReads)
{
    TempDir dir;
    const std::string big = pattern(5000);
    dir.write("big", big);
    File f(dir.path() / "big", File::omRead);
    f.seek(10);
    EXPECT_EQ(bytesOf(f.readBuffer(4)), big.substr(10, 4));
    EXPECT_EQ(bytesOf(f.readAll()), big);
    EXPECT_EQ(bytesOf(f.readBuffer(10)), "");
    EXPECT_EQ(bytesOf(f.readBuffer(0)), "");

    File out(dir.path() / "out", File::omOverwrite);
    out.writeBuffer(Vimu::Buffer<char, 2048>(big.data(), static_cast<int>(big.size())));
    EXPECT_EQ(dir.read("out"), big);
}

TEST(File, ReadAsText)
{
    TempDir dir;
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"a\nb", {"a", "b"}},
        {"a\n", {"a"}},
        {"\n\n", {"", ""}},
        {"", {}},
        {"a\r\nb\r\n", {"a\r", "b\r"}},
        {"\xC3\xA9\n\nx", {"\xC3\xA9", "", "x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        dir.write("t", c.bytes);
        for (bool utf8 : {true, false}) {
            File f(dir.path() / "t", File::omRead);
            std::vector<std::string> got;
            for (const String& line : f.readAsText(utf8, '\n'))
                got.push_back(text(line));
            EXPECT_EQ(got, c.lines);
        }
    }
    dir.write("t", "a;b;;c");
    File f(dir.path() / "t", File::omRead);
    EXPECT_EQ(f.readAsText(true, ';').size(), 4u);
}

// ---- Locks ----

TEST(File, LocksBelongToTheOpenFileNotToOneCopy)
{
    TempDir dir;
    dir.write("l", std::string(100, 'x'));
    const Path path = dir.path() / "l";
    File owner(path, File::omReadWrite);
    owner.lock(0, 10);
    {
        File copy(owner);
        copy.lock(0, 10);   // the same open file: its own lock again
    }
    // The copy is closed; the lock stays.
    File other(path, File::omReadWrite);
    EXPECT_VIMU_ERROR(other.lock(5, 1), 33, nullptr);
    other.lock(10, 5);
    EXPECT_VIMU_ERROR(owner.lock(12, 1), 33, nullptr);
    // A read-only open takes a read lock: it still keeps the write locks out.
    File reader(path, File::omRead);
    EXPECT_VIMU_ERROR(reader.lock(0, 1), 33, nullptr);
    reader.lock(50, 5);
    EXPECT_VIMU_ERROR(owner.lock(52, 1), 33, nullptr);

    owner.unlock(0, 10);
    other.lock(5, 1);
    // Ranges past the end of the file and of the offsets; nothing for length 0.
    owner.lock(1000, ~0ull);
    EXPECT_VIMU_ERROR(other.lock(5000, 1), 33, nullptr);
    owner.lock(0, 0);
}

// ---- Byte form ----

TEST(File, ByteFormOfStrings)
{
    TempDir dir;
    struct Case {
        String value;
        std::string bytes;
    };
    const Case cases[] = {
        {String(), std::string(8, '\xFF')},
        {String(Vimu::LatinConst(0, "")), std::string(8, '\0')},
        {String("abc"), std::string("\x03\0\0\0\x03\0\0\0abc", 11)},
        {String("\xC3\xA9"), std::string("\x02\0\0\0\x01\0\0\0\xC3\xA9", 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(text(c.value));
        {
            File f(dir.path() / "s", File::omOverwrite);
            f << c.value;
        }
        EXPECT_EQ(dir.read("s"), c.bytes);
        File f(dir.path() / "s", File::omRead);
        String back("junk");
        f >> back;
        EXPECT_EQ(back.isNull(), c.value.isNull());
        EXPECT_EQ(text(back), text(c.value));
        EXPECT_EQ(back.size(), c.value.size());
    }
}

TEST(File, ByteFormRoundTrip)
{
    TempDir dir;
    const std::string long1(70000, 'q');
    {
        File f(dir.path() / "r", File::omOverwrite);
        f << std::int32_t(-7) << String("task") << std::int64_t(1) << 2.5 << Vimu::errTimeout("late")
          << String(long1.c_str()) << Vimu::Error(0);
    }
    File f(dir.path() / "r", File::omRead);
    std::int32_t i;
    String s, l;
    std::int64_t j;
    double d;
    Vimu::Error e, none(5, "x");
    f >> i >> s >> j >> d >> e >> l >> none;
    EXPECT_EQ(i, -7);
    EXPECT_EQ(text(s), "task");
    EXPECT_EQ(j, 1);
    EXPECT_EQ(d, 2.5);
    EXPECT_EQ(e.code(), Vimu::Error::codeTimeout);
    EXPECT_EQ(text(e.msg()), "late");
    EXPECT_EQ(text(l), long1);
    EXPECT_EQ(none.code(), 0);
    EXPECT_TRUE(none.msg().isNull());
    // The end of the file.
    EXPECT_VIMU_ERROR(f >> i, 38, nullptr);
    EXPECT_VIMU_ERROR(f >> s, 38, nullptr);
}

// Damaged files: a stored length is checked against what the file holds.
TEST(File, ByteFormOfDamagedFiles)
{
    TempDir dir;
    struct Case {
        const char* what;
        std::string bytes;
        int code;
    };
    const Case cases[] = {
        {"length beyond the file", std::string("\xF0\xFF\xFF\x7F\x05\0\0\0abc", 11), 38},
        {"one byte short", std::string("\x04\0\0\0\x04\0\0\0abc", 11), 38},
        {"counts cut off", std::string("\x04\0\0", 3), 38},
        {"ends inside a character", std::string("\x02\0\0\0\x01\0\0\0a\xC3", 10), 6001},
        {"cannot be text", std::string("\x01\0\0\0\x01\0\0\0\xFF", 9), 6001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("d", c.bytes);
        File f(dir.path() / "d", File::omRead);
        String s("before");
        EXPECT_VIMU_ERROR(f >> s, c.code, nullptr);
        if (c.bytes.size() >= 8) {
            EXPECT_TRUE(s.isNull());
        }
    }

    // A stored character count that disagrees with the bytes is not believed.
    dir.write("d", std::string("\x03\0\0\0\x07\0\0\0a\xC3\xA9", 11));
    File f(dir.path() / "d", File::omRead);
    String s;
    f >> s;
    EXPECT_EQ(s.size(), Vimu::StrCur(2, 3));

    // A pipe has no size to check against: the length is taken in steps as bytes come.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const std::string head("\x00\x00\x00\x40\x05\0\0\0hello", 13);   // 1 GiB announced
    ASSERT_EQ(write(fds[1], head.data(), head.size()), static_cast<ssize_t>(head.size()));
    close(fds[1]);
    File p(fds[0]);
    close(fds[0]);
    String fromPipe("x");
    EXPECT_VIMU_ERROR(p >> fromPipe, 38, nullptr);
    EXPECT_TRUE(fromPipe.isNull());
}

// ---- Times ----

TEST(File, TimeConversions)
{
    EXPECT_EQ(File::toFTime(0), 116444736000000000ull);
    EXPECT_EQ(File::fromFTime(File::toFTime(86400)), 86400);
    EXPECT_EQ(File::fromFTime(116444736000000000ull), 0);
    EXPECT_EQ(File::fromFTime(116444736000000000ull + 19999999), 1);
    EXPECT_EQ(File::fromFTime(116444736000000000ull - 19999999), -1);
    EXPECT_EQ(File::ftimeTicksPerSec, 10000000);

    {
        VimuTest::ScopedTZ zone(VimuTest::kZoneCET);
        // 2021-01-15 12:00 UTC is winter time (+1 h), 2021-07-15 summer time (+2 h).
        EXPECT_EQ(File::ftimeToLocal(File::toFTime(1610712000)), File::toFTime(1610712000 + 3600));
        EXPECT_EQ(File::ftimeToLocal(File::toFTime(1626350400)), File::toFTime(1626350400 + 7200));
    }
    VimuTest::ScopedTZ utc("UTC0");
    const std::int64_t now = std::time(nullptr);
    EXPECT_NEAR(static_cast<double>(File::fromFTime(File::ftimeNow(true))), static_cast<double>(now), 60.0);
    EXPECT_NEAR(static_cast<double>(File::fromFTime(File::ftimeNow(false))), static_cast<double>(now), 60.0);

    TempDir dir;
    File f(dir.path() / "t", File::omOverwrite);
    f.write("x", 1);
    (dir.path() / "t").setTime(File::toFTime(1000), File::toFTime(2000));
    std::uint64_t a = 0, w = 0;
    f.ftimes(&a, &w);
    EXPECT_EQ(a, File::toFTime(1000));
    EXPECT_EQ(w, File::toFTime(2000));
    EXPECT_EQ(f.ftAccess(), a);
    EXPECT_EQ(f.ftWrite(), w);
}

// ---- Mapped windows ----

TEST(FileMMap, WindowsStartAtTheGranularity)
{
    TempDir dir;
    const std::string content = pattern(100000);
    dir.write("m", content);
    FileMMap map(dir.path() / "m");
    EXPECT_FALSE(map.isMapped());
    EXPECT_EQ(map.constData(), nullptr);

    map.mmap(File::omRead, 70000, 10);
    EXPECT_TRUE(map.isMapped());
    EXPECT_TRUE(map.isReadOnly());
    EXPECT_EQ(map.mappedSize(), 4474u);
    EXPECT_EQ(std::memcmp(map.constData(), content.data() + 70000, 10), 0);
    // The view begins 4464 bytes before the requested offset, at 65536.
    EXPECT_EQ(std::memcmp(map.constData() - 4464, content.data() + 65536, 4474), 0);
    EXPECT_EQ(map.fileSize(), 100000);
    EXPECT_EQ(text(*map.name()), dir.file("m"));
    EXPECT_VIMU_ERROR(map.data(), 6007, "FileMMap:readOnly");
    EXPECT_VIMU_ERROR(map.mmap(File::omRead, 0, 10), 6006, "FileMMap::mmap: isMapped()");

    // Moving the window.
    map.remap(100, 65536 + 5, false);
    EXPECT_EQ(map.mappedSize(), 105u);
    EXPECT_EQ(std::memcmp(map.constData(), content.data() + 65536 + 5, 100), 0);
    map.remap(20000, 1000, false);
    EXPECT_EQ(map.mappedSize(), 21000u);
    EXPECT_EQ(std::memcmp(map.constData(), content.data() + 1000, 20000), 0);
    // Past the end of a read-only file: refused, and the map is closed.
    EXPECT_VIMU_ERROR(map.remap(100, 131072 + 5, false), 6013, nullptr);
    EXPECT_FALSE(map.isMapped());
    EXPECT_EQ(map.constData(), nullptr);
    EXPECT_EQ(map.mappedSize(), 0u);
}

TEST(FileMMap, ReadOnlyWindowPastTheEndIsRefused)
{
    TempDir dir;
    dir.write("m", std::string(1000, 'a'));
    FileMMap map(dir.path() / "m");
    try {
        map.mmap(File::omRead, 0, 5000);
        ADD_FAILURE() << "no error";
    } catch (const Vimu::Error& e) {
        EXPECT_EQ(e.code(), Vimu::Error::codeOutOfRange);
        EXPECT_NE(text(e.msg()).find(dir.file("m")), std::string::npos) << text(e.msg());
    }
    EXPECT_FALSE(map.isMapped());
    EXPECT_VIMU_ERROR(map.remap(10, 0, false), 6007, nullptr);
    EXPECT_EQ(dir.read("m").size(), 1000u);
    EXPECT_VIMU_ERROR(map.unmap(), 6007, "FileMMap::unmap");

    // Size 0 means the whole file.
    map.mmap(File::omRead, 0, 0);
    EXPECT_EQ(map.mappedSize(), 1000u);
    map.unmap();
    EXPECT_FALSE(map.isMapped());
    EXPECT_VIMU_ERROR(FileMMap(dir.path() / "missing").mmap(File::omRead, 0, 1), 2, nullptr);
}

TEST(FileMMap, WritableWindowsGrowAndCutTheFile)
{
    TempDir dir;
    dir.write("w", "0123456789");
    FileMMap map(dir.path() / "w");
    map.mmap(false, 0, 70000, false, true);
    EXPECT_FALSE(map.isReadOnly());
    EXPECT_EQ(map.fileSize(), 70000);
    EXPECT_EQ(std::memcmp(map.constData(), "0123456789", 10), 0);
    std::memcpy(map.data() + 69990, "tail", 4);
    map.flush();
    {
        File f(dir.path() / "w", File::omRead);
        f.seek(69990);
        char tail[4];
        ASSERT_EQ(f.read(tail, 4), 4u);
        EXPECT_EQ(std::string(tail, 4), "tail");
    }

    // A window that ends before the file's end cuts the file with truncateFile only.
    map.remap(100, 0, false);
    EXPECT_EQ(map.fileSize(), 70000);
    map.remap(100, 0, true);
    EXPECT_EQ(map.fileSize(), 100);
    EXPECT_EQ(std::memcmp(map.constData(), "0123456789", 10), 0);
    map.unmap();
    EXPECT_EQ(dir.read("w").size(), 100u);

    // Truncating and creating.
    FileMMap fresh(dir.path() / "fresh");
    fresh.mmap(true, 65536 + 3, 7, false, false);
    EXPECT_EQ(fresh.fileSize(), 65536 + 10);
    std::memcpy(fresh.data(), "payload", 7);
    fresh.unmap();
    EXPECT_EQ(dir.read("fresh").substr(65539), "payload");

    // Over a File that is open already; the map keeps its own copy.
    File f(dir.path() / "w", File::omReadWrite);
    FileMMap over(dir.path() / "w");
    over.mmap(f, 5, 3, true);
    f.close();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(over.constData()), 3), "567");
    EXPECT_EQ(over.mappedSize(), 8u);
}

// ---- File times ----

TEST(File, FileTimesKeepToTheirRange)
{
    constexpr std::uint64_t epoch = 116444736000000000ULL; // 1970-01-01 as a file time
    struct Case {
        std::int64_t seconds;
        std::uint64_t fileTime;
    };
    for (const Case& c : {Case{0, epoch}, Case{86400, epoch + 864000000000ULL},
                          Case{-11644473600LL, 0},         // 1601-01-01, the first file time
                          Case{-11644473601LL, 0},         // before it
                          Case{INT64_MIN, 0},              // far before: no wrap to the far future
                          Case{INT64_MAX, INT64_MAX},      // far after: no wrap to the past
                          Case{910692730085LL, 9223372036850000000ULL}, // the last whole second
                          Case{910692730086LL, INT64_MAX}}) // the first second past the range
        EXPECT_EQ(Vimu::File::toFTime(c.seconds), c.fileTime) << c.seconds;
    EXPECT_EQ(Vimu::File::fromFTime(Vimu::File::toFTime(86400)), 86400);
}

} // namespace
