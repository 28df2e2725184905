// ZIP archives made on the fly: their exact sizes, what Python's zipfile and unzip -t make
// of them (zip64 too), byte ranges equal to the same slice of the whole archive, the range
// checks, and a file that changes size after the layout was made.
#include "endpoints/durnazipper.h"

#include "support/agenttest.h"

#include <vimu/error.h>

#include <filesystem>
#include <fstream>
#include <random>

using Vimu::String;

namespace {

class ToBytes : public Durnavel::DurnaZipper {
public:
    using DurnaZipper::DurnaZipper;
    std::string bytes;
    int emits = 0;
    std::string run()
    {
        while (pump(Vimu::Timer(1.0))) {
        }
        return bytes;
    }

protected:
    void emit(const char* data, std::size_t length) override
    {
        bytes.append(data, length);
        ++emits;
    }
};

class DurnaZipperTest : public AgentTest::Fixture {
protected:
    std::vector<String> names(std::initializer_list<const char*> list)
    {
        std::vector<String> out;
        for (const char* name : list)
            out.emplace_back(name);
        return out;
    }
    std::string save(const std::string& name, const std::string& bytes)
    {
        write(name, bytes);
        return file(name);
    }
};

TEST_F(DurnaZipperTest, SizesOfSmallArchives)
{
    ToBytes empty(path("d"), {}, 0, -1);
    EXPECT_EQ(empty.total(), 22);
    const std::string end = empty.run();
    ASSERT_EQ(end.size(), 22u);
    EXPECT_EQ(end.substr(0, 4), std::string("PK\x05\x06", 4));
    EXPECT_EQ(end.substr(8), std::string(14, '\0'));

    write("d/a.txt", "hello");
    ToBytes one(path("d"), names({"a.txt"}), 0, -1);
    EXPECT_EQ(one.total(), 129);
    const std::string zip = one.run();
    ASSERT_EQ(zip.size(), 129u);
    EXPECT_EQ(zip.substr(40, 4), std::string("PK\x07\x08", 4));
    EXPECT_EQ(zip.substr(56, 4), std::string("PK\x01\x02", 4));
    EXPECT_EQ(zip.substr(107, 4), std::string("PK\x05\x06", 4));
    const std::string saved = save("one.zip", zip);
    EXPECT_EQ(AgentTest::python("import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1])\nprint(z.testzip(), z.read('a.txt'))",
                                AgentTest::quoted(saved)),
              "None b'hello'\n");
}

TEST_F(DurnaZipperTest, ArchivesAndTheirRanges)
{
    std::mt19937 engine(9);
    const auto random = [&](std::size_t size) {
        std::string bytes(size, '\0');
        for (char& ch : bytes)
            ch = static_cast<char>(engine());
        return bytes;
    };
    write("seq/shot.0001.exr", random(70000));
    write("seq/shot.0002.exr", random(33));
    write("seq/sub/notes é.txt", random(100000));
    const std::vector<String> list = names({"shot.0001.exr", "shot.0002.exr", "sub/notes é.txt"});
    ToBytes whole(path("seq"), list, 0, -1);
    const std::string zip = whole.run();
    ASSERT_EQ(static_cast<std::int64_t>(zip.size()), whole.total());
    EXPECT_FALSE(whole.zip64());
    const std::string saved = save("seq.zip", zip);
    EXPECT_EQ(AgentTest::shell("unzip -t " + AgentTest::quoted(saved) + " | tail -1").output,
              "No errors detected in compressed data of " + saved + ".\n");
    EXPECT_EQ(AgentTest::python(R"(
import zipfile, sys, os
z = zipfile.ZipFile(sys.argv[1])
print(z.testzip(), [(i.filename, i.file_size, z.read(i) == open(os.path.join(sys.argv[2], i.filename), 'rb').read()) for i in z.infolist()])
)",
                                AgentTest::quoted(saved) + " " + AgentTest::quoted(file("seq"))),
              "None [('shot.0001.exr', 70000, True), ('shot.0002.exr', 33, True), ('sub/notes é.txt', 100000, True)]\n");

    const std::int64_t total = whole.total();
    const std::pair<std::int64_t, std::int64_t> ranges[] = {{32768, 40000}, {0, 1}, {total - 22, -1}, {100, 100},
                                                            {1000, total},  {total, -1}, {65536, 98305}};
    for (const auto& [start, stop] : ranges) {
        ToBytes part(path("seq"), list, start, stop);
        const std::string bytes = part.run();
        const std::int64_t end = stop < 0 ? total : stop;
        EXPECT_EQ(bytes, zip.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)))
            << start << "-" << stop;
        if (start == 32768 && stop == 40000)
            EXPECT_EQ(part.emits, 1);
    }
    VimuTest::expectError([&] { ToBytes bad(path("seq"), list, total + 1, -1); }, 6005, "Invalid offset requested");
    VimuTest::expectError([&] { ToBytes bad(path("seq"), list, 10, 9); }, 6005, "Invalid stop requested");
    VimuTest::expectError([&] { ToBytes bad(path("seq"), list, 0, total + 1); }, 6005, "Invalid stop requested");

    // A file that changes size after the layout would make the announced length a lie.
    ToBytes changed(path("seq"), list, 0, -1);
    write("seq/shot.0002.exr", random(34));
    EXPECT_EQ(VimuTest::thrown([&] { changed.run(); }).code(), 6106);
}

TEST_F(DurnaZipperTest, ManyEntriesSwitchToZip64)
{
    std::vector<String> list;
    std::filesystem::create_directories(file("many"));
    for (int i = 0; i < 65535; ++i) {
        const std::string name = std::to_string(i);
        std::ofstream(file("many/" + name)) << (i % 7 == 0 ? "x" : "");
        list.emplace_back(name.c_str());
    }
    ToBytes zip(path("many"), list, 0, -1);
    EXPECT_TRUE(zip.zip64());
    const std::string bytes = zip.run();
    ASSERT_EQ(static_cast<std::int64_t>(bytes.size()), zip.total());
    const std::string saved = save("many.zip", bytes);
    EXPECT_EQ(AgentTest::python("import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1])\nprint(len(z.infolist()), z.testzip(), "
                                "z.read('65533'), z.read('65527'))",
                                AgentTest::quoted(saved)),
              "65535 None b'' b'x'\n");
}

} // namespace
