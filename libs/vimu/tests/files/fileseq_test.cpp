// Vimu::FileSeq and Vimu::MergedFileSeq: runs found from a picked file and in whole
// folders, their formats and "@" notation, and runs merged into ranges.
#include <vimu/fileseq.h>

#include <vimu/dirscan.h>
#include <vimu/error.h>

#include "support/expecterror.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <list>
#include <string>
#include <vector>

using Vimu::FileSeq;
using Vimu::MergedFileSeq;
using Vimu::Path;
using Vimu::ScanDir;
using Vimu::String;
using VimuTest::TempDir;
using VimuTest::text;

namespace {

// Reaches the searches over a listing that the caller made.
struct SeqProbe : FileSeq {
    using FileSeq::xSeqByPick;
    using FileSeq::xSeqWithFormat;
};

void touch(const TempDir& dir, const std::string& name, std::size_t bytes = 1, std::uint64_t writeTime = 0)
{
    std::ofstream(dir.file(name), std::ios::binary) << std::string(bytes, 'f');
    if (writeTime)
        (dir.path() / name.c_str()).setTime(0, writeTime);
}

void touchAll(const TempDir& dir, const std::vector<std::string>& names)
{
    for (const std::string& name : names)
        touch(dir, name);
}

std::string names(const ScanDir& listing)
{
    std::string out;
    for (const Vimu::ScanFile& file : listing.files)
        out += (out.empty() ? "" : " ") + text(file.name());
    return out;
}

TEST(FileSeq, PickFindsTheWholeRun)
{
    TempDir dir;
    const std::uint64_t t0 = 132000000000000000ull;
    for (int i = 1; i <= 5; ++i)
        touch(dir, "shot.000" + std::to_string(i) + ".exr", 10 * i, t0 + (i == 2 ? 90000000 : i));
    touch(dir, "shot.0007.exr");
    touch(dir, "readme.txt");

    const FileSeq seq = FileSeq::seqByPick(dir.path() / "shot.0003.exr");
    EXPECT_EQ(text(*seq.dir()), dir.str());
    EXPECT_EQ(text(seq.format()), "shot.%04d.exr");
    EXPECT_EQ(seq.start(), 1);
    EXPECT_EQ(seq.stop(), 5);
    EXPECT_EQ(seq.count(), 5);
    EXPECT_EQ(seq.fileSize(), 10 + 20 + 30 + 40 + 50);
    EXPECT_EQ(seq.modifyTime(), static_cast<std::int64_t>(t0 + 90000000));
    EXPECT_EQ(text(seq.fileName(12)), "shot.0012.exr");
    EXPECT_EQ(text(seq.fileName(123456)), "shot.123456.exr");
    EXPECT_EQ(text(*seq.fullFileName(2)), dir.str() + "/shot.0002.exr");
    EXPECT_EQ(text(*seq.fullFormatPath()), dir.str() + "/shot.%04d.exr");
    EXPECT_EQ(seq.paddingCount(), 4);
    EXPECT_EQ(text(seq.formatShake(false)), "shot.@@@@.exr");
    EXPECT_EQ(text(seq.formatShake(true)), "shot.@@@@1-5.exr");
    EXPECT_EQ(text(*seq.fullShakeFormatPath(true)), dir.str() + "/shot.@@@@1-5.exr");
}

TEST(FileSeq, FormatsDerivedFromThePickedName)
{
    struct Case {
        std::vector<std::string> files;
        const char* pick;
        const char* format;
        int start;
        int stop;
        const char* shake;
    };
    const Case cases[] = {
        // The digits may start the name.
        {{"0042.exr", "0043.exr", "0044.exr"}, "0043.exr", "%04d.exr", 42, 44, "@@@@42-44.exr"},
        // One digit.
        {{"6.exr", "7.exr", "8.exr", "10.exr"}, "7.exr", "%01d.exr", 6, 8, "@6-8.exr"},
        // Unpadded numbers: the picked width decides, a9 is no a09.
        {{"a10.png", "a11.png", "a12.png", "a9.png"}, "a10.png", "a%02d.png", 10, 12, "a@@10-12.png"},
        // The last digits of the whole name count, extension included.
        {{"clip.0001.mp3", "clip.0001.mp4", "clip.0001.mp5"}, "clip.0001.mp4", "clip.0001.mp%01d", 3, 5,
         "clip.0001.mp@3-5"},
        // A percent sign of the name is doubled in the format and single again in "@" form.
        {{"50%_shot.0001.exr", "50%_shot.0002.exr", "50%_shot.0003.exr"}, "50%_shot.0002.exr",
         "50%%_shot.%04d.exr", 1, 3, "50%_shot.@@@@1-3.exr"},
        // ... also behind the number.
        {{"v01_100%.png", "v01_101%.png", "v01_102%.png"}, "v01_101%.png", "v01_%03d%%.png", 100, 102,
         "v01_@@@100-102%.png"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        touchAll(dir, c.files);
        const FileSeq seq = FileSeq::seqByPick(dir.path() / c.pick);
        EXPECT_EQ(text(seq.format()), c.format) << c.pick;
        EXPECT_EQ(seq.start(), c.start) << c.pick;
        EXPECT_EQ(seq.stop(), c.stop) << c.pick;
        EXPECT_EQ(text(seq.formatShake(true)), c.shake) << c.pick;
        EXPECT_EQ(text(seq.fileName(c.start)), c.files[0]) << c.pick;
    }
}

TEST(FileSeq, PickErrors)
{
    TempDir dir;
    touchAll(dir, {"shot.0001.exr", "shot.0002.exr", "shot.0003.exr", "shot.0005.exr", "notes.txt", "x9999999999.png"});

    // A gap ends the run on either side.
    const FileSeq low = FileSeq::seqByPick(dir.path() / "shot.0002.exr");
    EXPECT_EQ(low.start(), 1);
    EXPECT_EQ(low.stop(), 3);
    EXPECT_VIMU_ERROR(FileSeq::seqByPick(dir.path() / "shot.0005.exr"), 6302,
                      "Sequence with less than 3 frames is discarded");
    EXPECT_VIMU_ERROR(FileSeq::seqByPick(dir.path() / "notes.txt"), 6303, "Can't determine sequence format");
    EXPECT_VIMU_ERROR(FileSeq::seqByPick(dir.path() / "x9999999999.png"), 6303,
                      "Can't convert file sequence index to number : x9999999999.png");
    EXPECT_VIMU_ERROR(FileSeq::seqByPick(dir.path() / "shot.0009.exr"), 2, "Can't find original sequence file");
    // The listing's own errors pass on.
    EXPECT_VIMU_ERROR(FileSeq::seqByPick(dir.path() / "missing/shot.0001.exr"), 2, nullptr);
}

TEST(FileSeq, RefusedRunLeavesTheListingWhole)
{
    TempDir dir;
    touchAll(dir, {"a.0001.exr", "a.0002.exr", "b.txt", "c.0001.exr", "c.0002.exr", "c.0003.exr"});
    ScanDir listing(dir.path(), false, String());
    const std::string before = names(listing);
    EXPECT_VIMU_ERROR(SeqProbe::xSeqByPick(listing, dir.path() / "a.0002.exr"), 6302, nullptr);
    EXPECT_EQ(names(listing), before);

    // Accepted, the run's files leave the listing.
    const FileSeq c = SeqProbe::xSeqWithFormat(listing, String("c.%04d.exr"), 2);
    EXPECT_EQ(c.count(), 3);
    EXPECT_EQ(names(listing), "a.0001.exr a.0002.exr b.txt");

    // Every file of a refused run counts as loose.
    std::list<FileSeq> found;
    EXPECT_EQ(FileSeq::seqAllInDir(found, dir.path()), 3);
    EXPECT_EQ(found.size(), 1u);
}

TEST(FileSeq, FormatsThatNoNameGives)
{
    TempDir dir;
    touchAll(dir, {"shot.4.exr", "shot.5.exr", "shot.6.exr"});
    ScanDir listing(dir.path(), false, String());
    const FileSeq plain = SeqProbe::xSeqWithFormat(listing, String("shot.%d.exr"), 5);
    EXPECT_EQ(plain.count(), 3);
    EXPECT_VIMU_ERROR(plain.paddingCount(), 6008, "paddingCount : shot.%d.exr");
    EXPECT_VIMU_ERROR(plain.formatShake(false), 6008, "paddingCount : shot.%d.exr");

    ScanDir again(dir.path(), false, String());
    EXPECT_VIMU_ERROR(SeqProbe::xSeqWithFormat(again, String("f%05000d"), 1), 6002, "getFileName");
    // Only one number conversion ever reaches the formatting.
    EXPECT_VIMU_ERROR(SeqProbe::xSeqWithFormat(again, String("%s.%04d"), 1), 6008, nullptr);
    EXPECT_VIMU_ERROR(SeqProbe::xSeqWithFormat(again, String("%04d.%04d"), 1), 6008, nullptr);
    EXPECT_EQ(names(again), "shot.4.exr shot.5.exr shot.6.exr");
}

TEST(FileSeq, AllRunsOfAFolder)
{
    TempDir dir;
    touchAll(dir, {"shot.0001.exr", "shot.0002.exr", "shot.0003.exr", "readme.txt"});
    std::list<FileSeq> found;
    EXPECT_EQ(FileSeq::seqAllInDir(found, dir.path()), 1);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(text(found.front().format()), "shot.%04d.exr");
    EXPECT_EQ(found.front().count(), 3);

    // a100 and a101 are refused with the three-digit format before a98 takes them into
    // its own run; nothing is left over.
    TempDir wide;
    touchAll(wide, {"a98.png", "a99.png", "a100.png", "a101.png"});
    std::list<FileSeq> runs;
    EXPECT_EQ(FileSeq::seqAllInDir(runs, wide.path()), 0);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs.front().start(), 98);
    EXPECT_EQ(runs.front().stop(), 101);

    // A listing below the root: the run's folder is the node's full path.
    TempDir nested;
    std::filesystem::create_directory(nested.file("frames"));
    touchAll(nested, {"frames/f1.dpx", "frames/f2.dpx", "frames/f3.dpx"});
    ScanDir tree(nested.path(), true, String());
    std::list<FileSeq> inSub;
    EXPECT_EQ(FileSeq::seqAllInDir(inSub, *tree.findChildDir(String("frames"))), 0);
    ASSERT_EQ(inSub.size(), 1u);
    EXPECT_EQ(text(*inSub.front().fullFileName(2)), nested.str() + "/frames/f2.dpx");
}

TEST(MergedFileSeq, RunsJoinIntoRanges)
{
    TempDir dir;
    for (int i = 1; i <= 30; ++i) {
        if (i <= 10 || i >= 20) {
            char name[32];
            std::snprintf(name, sizeof name, "shot.%04d.exr", i);
            touch(dir, name, 2, 132000000000000000ull + static_cast<std::uint64_t>(i));
        }
    }
    touchAll(dir, {"other.001.exr", "other.002.exr", "other.003.exr"});

    std::list<FileSeq> found;
    EXPECT_EQ(FileSeq::seqAllInDir(found, dir.path()), 0);
    ASSERT_EQ(found.size(), 3u);
    // Later runs first, so the ranges have to be put in order.
    found.reverse();

    std::list<MergedFileSeq> merged;
    EXPECT_EQ(MergedFileSeq::mergeSequences(merged, found), 1);
    ASSERT_EQ(merged.size(), 2u);
    const MergedFileSeq* shot = nullptr;
    for (const MergedFileSeq& m : merged) {
        if (text(m.format()) == "shot.%04d.exr")
            shot = &m;
    }
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->start(), 1);
    EXPECT_EQ(shot->stop(), 30);
    EXPECT_EQ(shot->count(), 2);
    EXPECT_EQ(shot->fileSize(), 21 * 2);
    EXPECT_EQ(shot->modifyTime(), static_cast<std::int64_t>(132000000000000030ull));
    EXPECT_EQ(text(shot->formatShake(true)), "shot.@@@@1-10,20-30.exr");
    EXPECT_EQ(text(shot->formatShake(false)), "shot.@@@@.exr");
    ASSERT_EQ(shot->ranges().size(), 2u);
    EXPECT_EQ(shot->ranges()[0], MergedFileSeq::Range(1, 10));

    // Merging the same runs again adds ranges as they come, overlaps included.
    EXPECT_EQ(MergedFileSeq::mergeSequences(merged, found), 3);
    EXPECT_EQ(text(merged.back().formatShake(true)).substr(0, 7), "other.@");
    for (const MergedFileSeq& m : merged) {
        if (&m == shot) {
            EXPECT_EQ(text(m.formatShake(true)), "shot.@@@@1-10,1-10,20-30,20-30.exr");
        }
    }
}

} // namespace
