// The streaming ZIP writer: archives that Debian's Python zipfile and unzip accept, its
// block sizes, stored and deflated entries, empty files and lists, the DOS time, UTF-8
// names, the ZIP64 records, and the comment that keeps an archive's digest from the null one.
#include "support/storagetest.h"

#include <idurno/zipper.h>

#include <vimu/file.h>

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>

using AgentTest::text;
using StorageTest::vs;

namespace {

namespace Zip = Durnavel::Zip;

class ToFile : public IDurno::Zipper {
public:
    ToFile(const std::string& archive, const Vimu::Path& base, const std::vector<Vimu::String>& names, int level)
        : Zipper(base, names, level), zOut(archive, std::ios::binary)
    {
    }
    std::vector<int> blocks;

    void run()
    {
        int percent = -1;
        while (produce(Vimu::Timer(0.25), &percent)) {
        }
        finishArchive();
        zOut.flush();
    }
    void flush() { zOut.flush(); }

protected:
    void write(const void* data, int length) override
    {
        blocks.push_back(length);
        zOut.write(static_cast<const char*>(data), length);
    }

private:
    std::ofstream zOut;
};

class ZipperTest : public AgentTest::Fixture {
protected:
    std::string random(std::size_t size, unsigned seed)
    {
        std::mt19937 engine(seed);
        std::string bytes(size, '\0');
        for (char& c : bytes)
            c = static_cast<char>(engine() & 0x3F);
        return bytes;
    }
    // What zipfile makes of the archive: each entry's name, flags, method, CRC check.
    std::string inspect(const std::string& archive, const std::string& base)
    {
        return AgentTest::python(R"(
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
print('bad', z.testzip())
for i in z.infolist():
    same = z.read(i.filename) == open(sys.argv[2] + '/' + i.filename, 'rb').read()
    print(i.filename, hex(i.flag_bits), i.compress_type, i.file_size, same)
)",
                                 AgentTest::quoted(archive) + " " + AgentTest::quoted(base));
    }
};

TEST_F(ZipperTest, AnEmptyListIsTheEndRecordAlone)
{
    ToFile zip(file("empty.zip"), path("."), {}, 6);
    int percent = -1;
    EXPECT_FALSE(zip.produce(Vimu::Timer(1.0), &percent));
    EXPECT_EQ(percent, 0);
    zip.finishArchive();
    zip.flush();
    EXPECT_EQ(zip.blocks, std::vector<int>{22});
    EXPECT_NE(inspect(file("empty.zip"), file(".")).find("bad None"), std::string::npos);
}

TEST_F(ZipperTest, ArchivesThatZipfileAndUnzipAccept)
{
    write("src/a.txt", std::string(5000, 'a'));
    write("src/dir/b.bin", random(300000, 1));
    write("src/empty", "");
    write("src/\xc3\xbcn\xc3\xaf.txt", "utf-8 name");
    const std::vector<Vimu::String> names{vs("a.txt"), vs("dir/b.bin"), vs("empty"), vs("\xc3\xbcn\xc3\xaf.txt")};
    for (int level : {0, 6}) {
        const std::string archive = file("out" + std::to_string(level) + ".zip");
        ToFile zip(archive, path("src"), names, level);
        EXPECT_EQ(zip.totalInput(), 5000 + 300000 + 10);
        zip.run();
        // Whole blocks until the last one.
        ASSERT_FALSE(zip.blocks.empty());
        for (std::size_t i = 0; i + 1 < zip.blocks.size(); ++i)
            EXPECT_EQ(zip.blocks[i], IDurno::Zipper::blockSize);
        const std::string method = level ? " 8 " : " 0 ";
        const std::string out = inspect(archive, file("src"));
        EXPECT_NE(out.find("bad None"), std::string::npos) << out;
        // Sizes follow the data (bit 3); the names are UTF-8 (bit 11).
        for (const std::string& line : {"a.txt 0x808" + method + "5000 True", "dir/b.bin 0x808" + method + "300000 True",
                                         "empty 0x808" + method + "0 True",
                                         "\xc3\xbcn\xc3\xaf.txt 0x808" + method + "10 True"})
            EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
        const AgentTest::Run unzip = AgentTest::shell("unzip -t " + AgentTest::quoted(archive));
        EXPECT_EQ(unzip.status, 0) << unzip.output;
        EXPECT_NE(unzip.output.find("No errors detected"), std::string::npos) << unzip.output;
    }
}

TEST_F(ZipperTest, AnArchiveWhoseDigestWouldBeNullEndsWithAOneByteComment)
{
    // An end record closes on its zero comment length. The storage's digest maps about one
    // small archive in ten thousand to the null digest, which no catalog files: such an
    // archive gets a one-byte comment instead. Which ones do depends on the entries' times,
    // so each archive is checked for whichever form it took.
    for (int i = 0; i < 200; ++i) {
        write("src/f.txt", "content " + std::to_string(i));
        const std::string archive = file("c.zip");
        ToFile zip(archive, path("src"), {vs("f.txt")}, 6);
        zip.run();
        std::ifstream in(archive, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_EQ(zip.digest(), tcrypt::Hash::calc(bytes.data(), bytes.size())) << i;
        ASSERT_FALSE(zip.digest().isNull()) << i;
        const std::size_t n = bytes.size();
        if (bytes[n - 1] == '\0') {
            EXPECT_EQ(bytes[n - 2], '\0') << i;
            continue;
        }
        // Comment length 1, one byte of comment; without it the digest is the null one.
        ASSERT_EQ(bytes.substr(n - 3, 2), std::string("\x01\0", 2)) << i;
        std::string plain = bytes.substr(0, n - 1);
        plain[n - 3] = '\0';
        EXPECT_TRUE(tcrypt::Hash::calc(plain.data(), plain.size()).isNull()) << i;
        const AgentTest::Run unzip = AgentTest::shell("unzip -t " + AgentTest::quoted(archive));
        EXPECT_EQ(unzip.status, 0) << unzip.output;
    }
}

TEST_F(ZipperTest, AnEmptyFileDeflatesToTheStreamEndAlone)
{
    write("src/empty", "");
    ToFile zip(file("e.zip"), path("src"), {vs("empty")}, 9);
    zip.run();
    const std::string out = AgentTest::python(R"(
import sys, zipfile
i = zipfile.ZipFile(sys.argv[1]).infolist()[0]
print(i.compress_size, i.CRC, i.compress_type)
)",
                                              AgentTest::quoted(file("e.zip")));
    EXPECT_EQ(out, "2 0 8\n");
}

TEST_F(ZipperTest, DosTimeInTheLocalZone)
{
    const auto local = [](int year, int month, int day, int hour, int minute, int second) {
        std::tm t{};
        t.tm_year = year - 1900;
        t.tm_mon = month - 1;
        t.tm_mday = day;
        t.tm_hour = hour;
        t.tm_min = minute;
        t.tm_sec = second;
        t.tm_isdst = -1;
        return static_cast<std::int64_t>(std::mktime(&t));
    };
    struct Case {
        std::int64_t when;
        unsigned time, date;
    };
    for (const Case& c : {Case{local(1980, 1, 1, 0, 0, 0), 0, (1 << 5) | 1},
                          Case{local(2024, 6, 30, 23, 59, 59), 23 * 2048 + 59 * 32 + 29, (44 << 9) | (6 << 5) | 30},
                          // The format begins in 1980: earlier moments are its first day.
                          Case{local(1975, 3, 1, 10, 0, 0), 0, (1 << 5) | 1}, Case{-86400 * 365, 0, (1 << 5) | 1}}) {
        const Zip::DosTime dos = Zip::dosTime(c.when);
        EXPECT_EQ(dos.time, c.time) << c.when;
        EXPECT_EQ(dos.date, c.date) << c.when;
    }
}

TEST_F(ZipperTest, SixtyFiveThousandFilesTakeTheZip64Records)
{
    std::vector<Vimu::String> names;
    std::filesystem::create_directories(file("many"));
    for (int i = 0; i < 65535; ++i) {
        const std::string name = "f" + std::to_string(i);
        std::ofstream(file("many/" + name).c_str());
        names.push_back(vs(name));
    }
    ToFile zip(file("many.zip"), path("many"), names, 0);
    zip.run();
    const std::string out = AgentTest::python(R"(
import struct, sys, zipfile
data = open(sys.argv[1], 'rb').read()
z = zipfile.ZipFile(sys.argv[1])
print(len(z.infolist()), z.testzip())
# Every local header wants version 45 and carries the ZIP64 extra field; the end records.
print(struct.unpack_from('<IH', data, 0), struct.unpack_from('<H', data, 28)[0])
end = data.rfind(b'PK\x05\x06')
print(struct.unpack_from('<HH', data, end + 8), data.rfind(b'PK\x06\x06') > 0, data.rfind(b'PK\x06\x07') > 0)
)",
                                              AgentTest::quoted(file("many.zip")));
    EXPECT_EQ(out, "65535 None\n(67324752, 45) 28\n(65535, 65535) True True\n") << out;
}

} // namespace
