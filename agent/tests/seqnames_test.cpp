// Numbered sequences: frame names from formats (never through printf), the validation of
// formats, the formats of file names, and the grouping of a folder's files into sequence
// nodes as the live tree scans them.
#include "livetree/seqnames.h"

#include "support/treeharness.h"

using Durnavel::formatFrameName;
using Durnavel::validateSequenceFormat;
using Vimu::String;

using AgentTest::text;

namespace {

std::string frame(const char* format, int number) { return text(formatFrameName(String(format), number)); }

TEST(SeqNames, FrameNames)
{
    EXPECT_EQ(frame("shot_%04d.exr", 7), "shot_0007.exr");
    EXPECT_EQ(frame("%03d.dpx", 5), "005.dpx");
    EXPECT_EQ(frame("%03d.dpx", 12345), "12345.dpx");
    EXPECT_EQ(frame("take%%2_%04d.exr", 12), "take%2_0012.exr");
    EXPECT_EQ(frame("f_%04d", -1), "f_-001");
    EXPECT_EQ(frame("кадр_%04d.exr", 3), "кадр_0003.exr");
    // Anything but one "%0Nd" and "%%" pairs is refused, never formatted.
    for (const char* refused : {"shot_%d.exr", "%s_%04d.exr", "%n%04d", "%04d_%04d", "plain.exr", "%04x.exr",
                                "%4d.exr", "a%", "%05000d"}) {
        EXPECT_VIMU_ERROR(formatFrameName(String(refused), 1), 6002, nullptr);
    }
}

TEST(SeqNames, FormatValidation)
{
    struct Case {
        const char* format;
        int length;
        const char* message;
    };
    const Case cases[] = {
        {"shot_%04d.exr", 13, nullptr},
        {"%03d.dpx", 7, nullptr},
        {"v2_%04d.exr", 11, nullptr},
        {"shot_%02d.exr", -1, "String has bad format"},
        {"shot_%d.exr", -1, "String has bad format"},
        {"shot%s_%04d.exr", -1, "String has bad format"},
        {"a/b_%04d.exr", -1, "Format contains invalid character"},
        {"a\\b_%04d.exr", -1, "Format contains invalid character"},
        {"c:b_%04d.exr", -1, "Format contains invalid character"},
        {"shot_%04d_9.exr", -1, nullptr},
    };
    for (const Case& c : cases) {
        if (c.length >= 0) {
            EXPECT_EQ(validateSequenceFormat(String(c.format)), c.length) << c.format;
            continue;
        }
        const Vimu::Error e = VimuTest::thrown([&] { validateSequenceFormat(String(c.format)); });
        EXPECT_EQ(e.code(), 6008) << c.format;
        if (c.message) {
            EXPECT_EQ(text(e.msg()), c.message) << c.format;
        }
    }
}

TEST(SeqNames, FormatsOfNames)
{
    struct Case {
        const char* name;
        const char* format;
        int number;
    };
    const Case cases[] = {
        {"shot_0042.exr", "shot_%04d.exr", 42},
        {"render.1.2.0001.exr", "render.1.2.%04d.exr", 1},
        {"0005.exr", "%04d.exr", 5},
        {"a_001.exr", "a_%03d.exr", 1},
        {"a_0001.exr", "a_%04d.exr", 1},
        // A "%" of the name stays a character of the frames.
        {"shot%n_0001.exr", "shot%%n_%04d.exr", 1},
        {"v50%_0001.exr", "v50%%_%04d.exr", 1},
        // The last run counts, and it has two digits only.
        {"v001_50%.exr", nullptr, 0},
        {"shot_01.exr", nullptr, 0},
        {"a_99999999999.exr", nullptr, 0},
        {"nodigits.exr", nullptr, 0},
    };
    for (const Case& c : cases) {
        String format;
        std::int32_t number = -1;
        const bool found = Durnavel::sequenceFormatOf(String(c.name), format, number);
        ASSERT_EQ(found, c.format != nullptr) << c.name;
        if (!found)
            continue;
        EXPECT_EQ(text(format), c.format);
        EXPECT_EQ(number, c.number);
        EXPECT_EQ(text(formatFrameName(format, number)), c.name);
    }
}

class SeqGroupingTest : public AgentTest::TreeHarness {
protected:
    void frames(const char* dir, const char* pattern, std::initializer_list<int> numbers)
    {
        std::string command = "mkdir -p " + std::string(dir) + " && cd " + dir;
        for (const int n : numbers)
            command += " && echo " + std::to_string(n) + " > " + text(formatFrameName(String(pattern), n));
        sh(command);
    }
};

TEST_F(SeqGroupingTest, FiveFramesMakeASequence)
{
    frames("a", "shot_%04d.exr", {1, 2, 3, 4});
    frames("gaps", "shot_%04d.exr", {1, 2, 3, 10, 20});
    frames("bare", "%04d.exr", {1, 2, 3, 4, 5});
    frames("pad", "a_%03d.exr", {1, 2, 3, 4, 5});
    frames("pad", "a_%04d.exr", {1, 2, 3, 4, 5});
    frames("mov", "shot_%04d.mov", {1, 2, 3, 4, 5});
    frames("odd", "shot%%n_%04d.DPX", {1, 2, 3, 4, 5});
    start();
    Listing l = listing();
    // Four frames stay files.
    EXPECT_TRUE(l.count("/a/shot_0004.exr"));
    EXPECT_FALSE(l.count("/a/shot_%04d.exr"));
    ASSERT_TRUE(l.count("/gaps/shot_%04d.exr"));
    EXPECT_EQ(l["/gaps/shot_%04d.exr"].kind, 2);
    EXPECT_EQ(l["/gaps/shot_%04d.exr"].first, 1);
    EXPECT_EQ(l["/gaps/shot_%04d.exr"].last, 20);
    EXPECT_FALSE(l.count("/gaps/shot_0010.exr"));
    EXPECT_TRUE(l.count("/bare/%04d.exr"));
    EXPECT_TRUE(l.count("/pad/a_%03d.exr") && l.count("/pad/a_%04d.exr"));
    // An extension that is not configured forms no sequence.
    EXPECT_TRUE(l.count("/mov/shot_0005.mov"));
    EXPECT_TRUE(l.count("/odd/shot%%n_%04d.DPX"));
    // Sequences do not count in a folder's size; files do.
    EXPECT_EQ(l["/gaps"].size, 0);
    EXPECT_EQ(l["/a"].size, 8);

    // A fifth frame makes one; a sequence left with three frames is three files again.
    frames("a", "shot_%04d.exr", {5});
    sh("rm gaps/shot_0010.exr gaps/shot_0020.exr");
    ASSERT_TRUE(waitFor([](const Listing& now) {
        return now.count("/a/shot_%04d.exr") && !now.count("/gaps/shot_%04d.exr") && now.count("/gaps/shot_0003.exr");
    }));
    EXPECT_EQ(last().at("/a/shot_%04d.exr").first, 1);
    EXPECT_EQ(last().at("/a/shot_%04d.exr").last, 5);
    EXPECT_FALSE(last().count("/a/shot_0001.exr"));
}

} // namespace
