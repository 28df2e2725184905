// Vimu::ScanDir and Vimu::ScanFile: scans with masks and filters, recursion, link loops,
// errors and interruption, measures, copy, move, remove and the comparison of two trees.
#include <vimu/dirscan.h>

#include <vimu/error.h>
#include <vimu/path.h>

#include "support/expecterror.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using Vimu::Path;
using Vimu::ScanDir;
using Vimu::ScanFile;
using Vimu::String;
using VimuTest::TempDir;
using VimuTest::text;

namespace fs = std::filesystem;

namespace {

void writeFile(const std::string& path, std::size_t bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
}

// The tree as one line: files and folders ("name/") depth first, in node order.
void flatten(const ScanDir& dir, const std::string& prefix, std::string& out)
{
    for (const ScanFile& file : dir.files)
        out += (out.empty() ? "" : " ") + prefix + text(file.name());
    for (const ScanDir& child : dir.subDirs()) {
        const std::string name = prefix + text(child.name()) + "/";
        out += (out.empty() ? "" : " ") + name;
        flatten(child, name, out);
    }
}

std::string flat(const ScanDir& dir)
{
    std::string out;
    flatten(dir, "", out);
    return out;
}

// A small tree with files of known sizes:
//   .cache/f.bin  .hidden  B.TXT  a.txt  c.dat  nomatch/g.dat  nomatch/inner/h.txt
//   sub/d.txt  sub/deep/e.dat
class ScanTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        writeFile(dir.file("a.txt"), 3);
        writeFile(dir.file("B.TXT"), 5);
        writeFile(dir.file("c.dat"), 7);
        writeFile(dir.file(".hidden"), 1);
        writeFile(dir.file("sub/d.txt"), 11);
        writeFile(dir.file("sub/deep/e.dat"), 13);
        writeFile(dir.file(".cache/f.bin"), 17);
        writeFile(dir.file("nomatch/g.dat"), 19);
        writeFile(dir.file("nomatch/inner/h.txt"), 23);
    }

    TempDir dir;
};

TEST_F(ScanTree, MasksRecursionAndLinks)
{
    fs::create_directory_symlink(dir.file("sub"), dir.file("link"));
    struct Case {
        bool recursive;
        const char* mask;
        bool followLinks;
        const char* expected;
    };
    const std::string all = ".hidden a.txt B.TXT c.dat .cache/ .cache/f.bin link/ link/d.txt link/deep/ "
                            "link/deep/e.dat nomatch/ nomatch/g.dat nomatch/inner/ nomatch/inner/h.txt sub/ "
                            "sub/d.txt sub/deep/ sub/deep/e.dat";
    const Case cases[] = {
        // Subfolders stay empty nodes without recursion.
        {false, nullptr, true, ".hidden a.txt B.TXT c.dat .cache/ link/ nomatch/ sub/"},
        {true, nullptr, true, all.c_str()},
        {true, "", true, all.c_str()},
        {true, "*", true, all.c_str()},
        {true, "*.*", true, all.c_str()},
        // Letters in either case; folders without a match at their own level are entered
        // all the same (nomatch/ holds the only h.txt).
        {true, "*.txt", true,
         "a.txt B.TXT .cache/ link/ link/d.txt link/deep/ nomatch/ nomatch/inner/ nomatch/inner/h.txt sub/ "
         "sub/d.txt sub/deep/"},
        {true, "*.DAT; *.bin", false,
         "c.dat .cache/ .cache/f.bin nomatch/ nomatch/g.dat nomatch/inner/ sub/ sub/deep/ sub/deep/e.dat"},
        {false, "?.txt", true, "a.txt B.TXT .cache/ link/ nomatch/ sub/"},
        {true, "*.none", false, ".cache/ nomatch/ nomatch/inner/ sub/ sub/deep/"},
        // Links are neither listed nor entered without followLinks.
        {true, nullptr, false,
         ".hidden a.txt B.TXT c.dat .cache/ .cache/f.bin nomatch/ nomatch/g.dat nomatch/inner/ "
         "nomatch/inner/h.txt sub/ sub/d.txt sub/deep/ sub/deep/e.dat"},
    };
    for (const Case& c : cases) {
        ScanDir tree(dir.path());
        tree.scan(c.recursive, String(c.mask), nullptr, false, c.followLinks);
        EXPECT_EQ(flat(tree), c.expected) << "recursive " << c.recursive << ", mask "
                                          << (c.mask ? c.mask : "<null>") << ", links " << c.followLinks;
        EXPECT_FALSE(tree.hasError());
        EXPECT_FALSE(tree.hasChildrenError());
    }
}

TEST_F(ScanTree, NonRecursiveChildrenAreEmptyAndNamed)
{
    ScanDir tree(dir.path(), false, String());
    ASSERT_EQ(tree.subDirs().size(), 3u);
    for (const ScanDir& child : tree.subDirs()) {
        EXPECT_TRUE(child.isEmpty());
        EXPECT_EQ(child.parent(), &tree);
    }
    const ScanDir& sub = tree.subDirs()[2];
    EXPECT_EQ(text(sub.name()), "sub");
    EXPECT_EQ(text(*sub.fullPath()), dir.str() + "/sub");
    EXPECT_EQ(text(*sub.relativeName()), "/sub");
    EXPECT_EQ(text(*tree.relativeName()), "/");
    EXPECT_EQ(text(*sub.root()), dir.str());

    // A node can be scanned on its own later.
    ScanDir* subNode = tree.findChildDir(String("sub"));
    ASSERT_NE(subNode, nullptr);
    subNode->scan(true, String());
    EXPECT_EQ(flat(*subNode), "d.txt deep/ deep/e.dat");
    EXPECT_EQ(text(*subNode->files[0].fullName(*subNode)), dir.str() + "/sub/d.txt");
    EXPECT_EQ(text(*subNode->files[0].relativeName(*subNode)), "/sub/d.txt");
}

TEST_F(ScanTree, FileFieldsComeFromTheListing)
{
    fs::permissions(dir.file("c.dat"), fs::perms::owner_write, fs::perm_options::remove);
    fs::create_symlink(dir.file("a.txt"), dir.file("zlink.txt"));
    fs::create_symlink(dir.file("missing"), dir.file("zdangling"));
    const Path a = dir.path() / "a.txt";
    a.setTime(0, 131000000000000000ull);

    ScanDir tree(dir.path(), false, String());
    const ScanFile* file = tree.findChildFile(String("a.txt"));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->size(), 3);
    EXPECT_EQ(file->ftWrite(), 131000000000000000ll);
    EXPECT_EQ(static_cast<std::uint64_t>(file->ftAccess()), a.getTimeAccess());
    EXPECT_EQ(file->cmpFlag(), 0u);
    EXPECT_EQ(text(file->formatSize()), "3 B");
    EXPECT_FALSE(file->formatWriteTime(Vimu::IsoDateTime).isEmpty());

    struct Case {
        const char* name;
        std::uint32_t attributes;
    };
    const Case cases[] = {
        {"a.txt", ScanFile::AttrNormal},
        {"c.dat", ScanFile::AttrReadOnly},
        {".hidden", ScanFile::AttrHidden},
        {"zlink.txt", ScanFile::AttrReparsePoint},
        {"zdangling", ScanFile::AttrReparsePoint},
    };
    for (const Case& c : cases) {
        const ScanFile* f = tree.findChildFile(String(c.name));
        ASSERT_NE(f, nullptr) << c.name;
        EXPECT_EQ(f->attributes(), c.attributes) << c.name;
    }
    // A link describes its target.
    EXPECT_EQ(tree.findChildFile(String("zlink.txt"))->size(), 3);
}

TEST(ScanDir, NameLookupsTryTheExactNameFirst)
{
    TempDir dir;
    writeFile(dir.file("README.md"), 1);
    writeFile(dir.file("Readme.md"), 2);
    fs::create_directory(dir.file("Docs"));
    ScanDir tree(dir.path(), false, String());
    // Caseless order, the bytes deciding between names that differ in case only.
    EXPECT_EQ(flat(tree), "README.md Readme.md Docs/");
    EXPECT_EQ(tree.findChildFile(String("Readme.md"))->size(), 2);
    EXPECT_EQ(tree.findChildFile(String("README.md"))->size(), 1);
    EXPECT_EQ(tree.findChildFile(String("readme.MD"))->size(), 1);
    EXPECT_EQ(tree.findChildFile(String("other.md")), nullptr);
    ASSERT_NE(tree.findChildDir(String("docs")), nullptr);
    EXPECT_EQ(text(tree.findChildDir(String("docs"))->name()), "Docs");
    EXPECT_EQ(tree.findChildDir(String("README.md")), nullptr);
}

TEST(ScanDir, NamesThatAreNotUtf8AreLeftOut)
{
    TempDir dir;
    writeFile(dir.file("ok.txt"), 1);
    writeFile(dir.file("bad\xff.txt"), 1);
    ScanDir tree(dir.path(), true, String());
    EXPECT_EQ(flat(tree), "ok.txt");
}

TEST(ScanDir, LinkLoopsFailAsAnUnreadableFolder)
{
    TempDir dir;
    writeFile(dir.file("top.txt"), 1);
    writeFile(dir.file("sub/in.txt"), 1);
    fs::create_directory_symlink(dir.file(""), dir.file("sub/up"));
    // A link to a folder that is not on the way down is an ordinary folder.
    fs::create_directory_symlink(dir.file("sub"), dir.file("side"));

    try {
        ScanDir tree(dir.path(), true, String());
        ADD_FAILURE() << "a link loop was followed without an error";
    } catch (const Vimu::Error& e) {
        EXPECT_EQ(e.code(), ELOOP);
        EXPECT_NE(text(e.msg()).find(dir.str() + "/side/up"), std::string::npos) << text(e.msg());
    }

    ScanDir tree(dir.path());
    tree.scan(true, String(), nullptr, true, true);
    EXPECT_EQ(flat(tree), "top.txt side/ side/in.txt side/up/ sub/ sub/in.txt sub/up/");
    EXPECT_FALSE(tree.hasError());
    const ScanDir* loop = tree.findChildDir(String("sub"))->findChildDir(String("up"));
    ASSERT_NE(loop, nullptr);
    EXPECT_TRUE(loop->hasError());
    EXPECT_TRUE(loop->isEmpty());
    EXPECT_EQ(tree.stat().errorCount, 2);

    // Not followed, the loop is not there at all.
    tree.scan(true, String(), nullptr, false, false);
    EXPECT_EQ(flat(tree), "top.txt sub/ sub/in.txt");
}

TEST(ScanDir, ListingErrors)
{
    TempDir dir;
    EXPECT_VIMU_ERROR(ScanDir(Path(""), true, String()), 6007, "scan dir is empty");
    EXPECT_VIMU_ERROR(ScanDir(Path(), true, String()), 6007, "scan dir is empty");

    // The folder's own handling names it, and so does scan.
    const std::string missing = dir.str() + "/missing";
    try {
        ScanDir tree(Path(missing.c_str()), true, String());
        ADD_FAILURE() << "no error for a missing folder";
    } catch (const Vimu::Error& e) {
        EXPECT_EQ(e.code(), 2);
        const std::string msg = text(e.msg());
        const std::size_t first = msg.find(missing);
        ASSERT_NE(first, std::string::npos) << msg;
        EXPECT_NE(msg.find(missing, first + missing.size()), std::string::npos) << msg;
    }

    ScanDir ignored(Path(missing.c_str()));
    ignored.scan(true, String(), nullptr, true, true);
    EXPECT_TRUE(ignored.hasError());
    EXPECT_TRUE(ignored.isEmpty());
}

TEST(ScanDir, UnreadableFolderIsMarked)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not keep the superuser out";
    TempDir dir;
    writeFile(dir.file("a/x.txt"), 1);
    writeFile(dir.file("b/locked/y.txt"), 1);
    writeFile(dir.file("c/z.txt"), 1);
    fs::permissions(dir.file("b/locked"), fs::perms::none);

    ScanDir tree(dir.path());
    tree.scan(true, String(), nullptr, true, true);
    EXPECT_EQ(flat(tree), "a/ a/x.txt b/ b/locked/ c/ c/z.txt");
    EXPECT_TRUE(tree.findChildDir(String("b"))->findChildDir(String("locked"))->hasError());
    EXPECT_EQ(tree.stat().errorCount, 1);

    // Without ignoreErrors the error leaves the child and marks each folder above it.
    ScanDir strict(dir.path());
    EXPECT_VIMU_ERROR(strict.scan(true, String()), 5, nullptr);
    EXPECT_TRUE(strict.hasChildrenError());
    EXPECT_FALSE(strict.hasError());
    EXPECT_EQ(flat(strict), "a/ a/x.txt");
    fs::permissions(dir.file("b/locked"), fs::perms::owner_all);
}

struct BreakCounter {
    int calls = 0;
    int stopAt = 0;
    static bool ask(void* user)
    {
        auto* self = static_cast<BreakCounter*>(user);
        return ++self->calls >= self->stopAt;
    }
};

TEST(ScanDir, InterruptionFromTheCallback)
{
    TempDir dir;
    for (int i = 0; i < 300; ++i)
        writeFile(dir.file("f" + std::to_string(1000 + i)), 0);
    writeFile(dir.file("sub1/x"), 0);
    writeFile(dir.file("sub2/y"), 0);

    // Asked at the start of each folder and after every 128 entries.
    BreakCounter never{0, 1000};
    ScanDir all(dir.path());
    all.scan(true, String(), &BreakCounter::ask, false, true, &never);
    EXPECT_EQ(never.calls, 1 + 2 + 2);

    // At the start of the root: no folder handling, so it leaves even when errors are
    // ignored.
    for (const bool ignore : {false, true}) {
        BreakCounter first{0, 1};
        ScanDir tree(dir.path());
        EXPECT_VIMU_ERROR(tree.scan(true, String(), &BreakCounter::ask, ignore, true, &first), 6009, nullptr);
    }

    // Inside a pass: the folder's own error; ignored, it ends that folder's listing only.
    BreakCounter inPass{0, 2};
    ScanDir strict(dir.path());
    EXPECT_VIMU_ERROR(strict.scan(true, String(), &BreakCounter::ask, false, true, &inPass), 6009, nullptr);
    EXPECT_TRUE(strict.hasError());

    BreakCounter wound{0, 2};
    ScanDir tree(dir.path());
    tree.scan(true, String(), &BreakCounter::ask, true, true, &wound);
    EXPECT_TRUE(tree.hasError());
    EXPECT_EQ(tree.files.size(), 128u);
    EXPECT_TRUE(tree.subDirs().empty());
}

TEST_F(ScanTree, StatCountsTheSubtree)
{
    ScanDir tree(dir.path(), true, String());
    const ScanDir::Stat all = tree.stat();
    EXPECT_EQ(all.localSize, 3 + 5 + 7 + 1);
    EXPECT_EQ(all.totalSize, 3 + 5 + 7 + 1 + 11 + 13 + 17 + 19 + 23);
    EXPECT_EQ(all.fileCount, 9);
    EXPECT_EQ(all.dirCount, 5);
    EXPECT_EQ(all.errorCount, 0);

    const ScanDir::Stat sub = tree.findChildDir(String("sub"))->stat();
    EXPECT_EQ(sub.localSize, 11);
    EXPECT_EQ(sub.totalSize, 24);
    EXPECT_EQ(sub.dirCount, 1);

    // Files at the root only.
    ScanDir flatTree(dir.path() / "sub/deep", true, String());
    EXPECT_EQ(flatTree.stat().localSize, flatTree.stat().totalSize);
    ScanDir noFiles(dir.path() / "nomatch", true, String("*.txt"));
    EXPECT_EQ(noFiles.stat().localSize, 0);
    EXPECT_EQ(noFiles.stat().totalSize, 23);
}

// ---- Comparison ----

struct Event {
    bool equal;
    std::string what;
};

struct Recorder {
    std::vector<Event> events;
    int stopAfter = -1;

    static bool record(void* user, bool equal, ScanDir* parentA, ScanDir* dirA, ScanFile* fileA, ScanDir* parentB,
                       ScanDir* dirB, ScanFile* fileB)
    {
        auto* self = static_cast<Recorder*>(user);
        std::string what;
        if (fileA || fileB) {
            // File events: the folders hold the files.
            EXPECT_TRUE(dirA && dirB);
            EXPECT_EQ(parentA, dirA->parent());
            EXPECT_EQ(parentB, dirB->parent());
            what = "file:" + text(fileA ? fileA->name() : fileB->name()) + (fileA ? "A" : "") + (fileB ? "B" : "");
        } else {
            EXPECT_TRUE(parentA && parentB);
            what = "dir:" + text(dirA ? dirA->name() : dirB->name()) + (dirA ? "A" : "") + (dirB ? "B" : "");
        }
        self->events.push_back({equal, what});
        return self->stopAfter < 0 || static_cast<int>(self->events.size()) < self->stopAfter;
    }

    std::string list() const
    {
        std::string out;
        for (const Event& e : events)
            out += (out.empty() ? "" : " ") + std::string(e.equal ? "=" : "!") + e.what;
        return out;
    }
};

TEST_F(ScanTree, IdenticalTreesCompareToNothing)
{
    ScanDir a(dir.path(), true, String());
    ScanDir b(dir.path(), true, String());
    Recorder recorder;
    EXPECT_TRUE(a.xorDirs(b, ScanDir::CompareTime | ScanDir::CompareSize, &Recorder::record, &recorder));
    EXPECT_TRUE(a.isEmpty());
    EXPECT_TRUE(b.isEmpty());
    for (const Event& e : recorder.events)
        EXPECT_TRUE(e.equal) << e.what;
    // Pairs last first, each folder's content before the files of its parent.
    EXPECT_EQ(recorder.list(),
              "=dir:subAB =dir:deepAB =file:e.datAB =file:d.txtAB =dir:nomatchAB =dir:innerAB =file:h.txtAB "
              "=file:g.datAB =dir:.cacheAB =file:f.binAB =file:c.datAB =file:B.TXTAB =file:a.txtAB "
              "=file:.hiddenAB");

    // A copy made by ScanDir::copy is the same tree.
    ScanDir source(dir.path(), true, String());
    TempDir target;
    source.copy(target.path() / "copy", true);
    ScanDir left(dir.path(), true, String());
    ScanDir right(target.path() / "copy", true, String());
    EXPECT_TRUE(left.xorDirs(right, ScanDir::CompareTime | ScanDir::CompareSize, nullptr, nullptr));
    EXPECT_TRUE(left.isEmpty());
    EXPECT_TRUE(right.isEmpty());
}

TEST_F(ScanTree, DifferingTreesKeepTheirDifferences)
{
    TempDir other;
    {
        ScanDir source(dir.path(), true, String());
        source.copy(other.path(), true);
    }
    const std::uint64_t t = (dir.path() / "c.dat").getTimeWrite();
    (other.path() / "c.dat").setTime(0, t + 50000000); // 5 s later, same size
    writeFile(other.file("sub/d.txt"), 12);             // other size
    (other.path() / "sub/d.txt").setTime(0, (dir.path() / "sub/d.txt").getTimeWrite());
    fs::remove(other.file("a.txt"));
    writeFile(other.file("onlyB/x.txt"), 1);
    writeFile(dir.file("nomatch/onlyA.txt"), 1);
    fs::create_directory(dir.file("emptyA"));

    ScanDir a(dir.path(), true, String());
    ScanDir b(other.path(), true, String());
    Recorder recorder;
    EXPECT_TRUE(a.xorDirs(b, ScanDir::CompareTime | ScanDir::CompareSize, &Recorder::record, &recorder));
    EXPECT_EQ(recorder.list(),
              "!dir:emptyAA !dir:onlyBB =dir:subAB =dir:deepAB =file:e.datAB !file:d.txtAB =dir:nomatchAB "
              "=dir:innerAB =file:h.txtAB =file:g.datAB !file:onlyA.txtA =dir:.cacheAB =file:f.binAB "
              "!file:c.datAB =file:B.TXTAB =file:.hiddenAB !file:a.txtA");
    EXPECT_EQ(flat(a), "a.txt c.dat emptyA/ nomatch/ nomatch/onlyA.txt sub/ sub/d.txt");
    EXPECT_EQ(flat(b), "c.dat onlyB/ onlyB/x.txt sub/ sub/d.txt");

    // Same size, newer on B; same time, other size.
    EXPECT_EQ(a.findChildFile(String("c.dat"))->cmpFlag(), ScanFile::Matched | ScanFile::SameSize);
    EXPECT_EQ(b.findChildFile(String("c.dat"))->cmpFlag(),
              ScanFile::Matched | ScanFile::SameSize | ScanFile::Newer);
    EXPECT_EQ(a.findChildDir(String("sub"))->files[0].cmpFlag(), ScanFile::Matched | ScanFile::SameTime);
    EXPECT_EQ(a.findChildFile(String("a.txt"))->cmpFlag(), 0u);
}

TEST_F(ScanTree, FlagsChooseWhatDiffers)
{
    TempDir other;
    writeFile(other.file("a.txt"), 3);
    writeFile(other.file("c.dat"), 8);
    (other.path() / "a.txt").setTime(0, (dir.path() / "a.txt").getTimeWrite() - 10000000);
    (other.path() / "c.dat").setTime(0, (dir.path() / "c.dat").getTimeWrite());
    struct Case {
        unsigned flags;
        const char* remainingA;
    };
    const Case cases[] = {
        {0, ".hidden B.TXT"},
        {ScanDir::CompareTime, ".hidden a.txt B.TXT"},
        {ScanDir::CompareSize, ".hidden B.TXT c.dat"},
        {ScanDir::CompareTime | ScanDir::CompareSize, ".hidden a.txt B.TXT c.dat"},
    };
    for (const Case& c : cases) {
        ScanDir a(dir.path(), false, String());
        ScanDir b(other.path(), false, String());
        EXPECT_TRUE(a.xorDirs(b, c.flags, nullptr, nullptr));
        std::string files;
        for (const ScanFile& f : a.files)
            files += (files.empty() ? "" : " ") + text(f.name());
        EXPECT_EQ(files, c.remainingA) << "flags " << c.flags;
        if (const ScanFile* changed = a.findChildFile(String("a.txt"))) {
            EXPECT_EQ(changed->cmpFlag(), ScanFile::Matched | ScanFile::SameSize | ScanFile::Newer);
        }
    }
}

TEST_F(ScanTree, CallbackStopsTheComparison)
{
    ScanDir a(dir.path(), true, String());
    ScanDir b(dir.path(), true, String());
    Recorder recorder;
    recorder.stopAfter = 3;
    EXPECT_FALSE(a.xorDirs(b, 3, &Recorder::record, &recorder));
    EXPECT_EQ(recorder.events.size(), 3u);
    // What was stripped until then stays stripped: e.dat is gone, d.txt is not.
    EXPECT_EQ(flat(a), ".hidden a.txt B.TXT c.dat .cache/ .cache/f.bin nomatch/ nomatch/g.dat nomatch/inner/ "
                       "nomatch/inner/h.txt sub/ sub/d.txt sub/deep/");
}

// ---- Disk operations ----

TEST_F(ScanTree, CopyNonRecursiveAndInterrupted)
{
    TempDir target;
    ScanDir tree(dir.path(), true, String("*.txt"));
    tree.copy(target.path() / "top", false);
    ScanDir copied(target.path() / "top", true, String());
    EXPECT_EQ(flat(copied), "a.txt B.TXT");

    // Asked between files (and by each file copy): stops once the first file is there.
    struct AfterFirst {
        std::string first;
        static bool ask(void* user) { return fs::exists(static_cast<AfterFirst*>(user)->first); }
    } stop{target.file("cut/a.txt")};
    EXPECT_VIMU_ERROR(tree.copy(target.path() / "cut", true, &AfterFirst::ask, &stop), 6009, nullptr);
    EXPECT_TRUE(fs::exists(target.file("cut/a.txt")));
    EXPECT_FALSE(fs::exists(target.file("cut/B.TXT")));
}

TEST_F(ScanTree, MoveRenamesTheRoot)
{
    TempDir target;
    ScanDir tree(dir.path() / "sub", true, String());
    const Path to = target.path() / "moved";
    tree.move(to);
    EXPECT_EQ(text(tree.name()), text(*to));
    EXPECT_FALSE(fs::exists(dir.file("sub")));
    ScanDir moved(to, true, String());
    EXPECT_EQ(flat(moved), "d.txt deep/ deep/e.dat");
}

TEST_F(ScanTree, MoveToAnotherFileSystemGoesPieceByPiece)
{
    struct stat here, shm;
    if (::stat(dir.str().c_str(), &here) != 0 || ::stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev
        || ::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second file system to move to";
    VimuTest::ScopedEnv tmp("TMPDIR", "/dev/shm");
    TempDir target;
    ScanDir tree(dir.path(), true, String());
    const Path to = target.path() / "moved";
    tree.move(to);
    EXPECT_EQ(text(tree.name()), text(*to));
    EXPECT_EQ(text(*tree.findChildDir(String("sub"))->fullPath()), text(*to) + "/sub");
    EXPECT_FALSE(fs::exists(dir.str()));
    ScanDir moved(to, true, String());
    EXPECT_EQ(flat(moved), ".hidden a.txt B.TXT c.dat .cache/ .cache/f.bin nomatch/ nomatch/g.dat nomatch/inner/ "
                           "nomatch/inner/h.txt sub/ sub/d.txt sub/deep/ sub/deep/e.dat");
    fs::create_directory(dir.str()); // for the fixture's clean-up
}

TEST_F(ScanTree, RemoveRefusesReadOnlyFilesUnlessForced)
{
    fs::permissions(dir.file("B.TXT"), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    ScanDir tree(dir.path(), true, String());
    // Last file first: c.dat goes, the read-only B.TXT stops it, a.txt stays.
    EXPECT_VIMU_ERROR(tree.remove(false), 5, nullptr);
    EXPECT_FALSE(fs::exists(dir.file("c.dat")));
    EXPECT_TRUE(fs::exists(dir.file("B.TXT")));
    EXPECT_TRUE(fs::exists(dir.file("a.txt")));

    tree.remove(true);
    EXPECT_TRUE(tree.isEmpty());
    EXPECT_FALSE(fs::exists(dir.str()));
    fs::create_directory(dir.str());
}

TEST_F(ScanTree, RemoveTakesLinksNotTheirTargets)
{
    TempDir outside;
    writeFile(outside.file("keep/kept.txt"), 1);
    writeFile(outside.file("locked.txt"), 1);
    fs::permissions(outside.file("locked.txt"), fs::perms::owner_write, fs::perm_options::remove);
    fs::create_directory_symlink(outside.file("keep"), dir.file("sub/linkdir"));
    fs::create_symlink(outside.file("locked.txt"), dir.file("sub/linkfile"));

    ScanDir tree(dir.path() / "sub", true, String());
    ASSERT_EQ(flat(tree), "d.txt linkfile deep/ deep/e.dat linkdir/ linkdir/kept.txt");
    tree.remove(true);
    EXPECT_FALSE(fs::exists(dir.file("sub")));
    EXPECT_TRUE(fs::exists(outside.file("keep/kept.txt")));
    EXPECT_EQ(fs::status(outside.file("locked.txt")).permissions() & fs::perms::owner_write, fs::perms::none);
}

TEST_F(ScanTree, RemoveStopsWhenAsked)
{
    ScanDir tree(dir.path() / "sub", true, String());
    BreakCounter first{0, 1};
    EXPECT_VIMU_ERROR(tree.remove(false, &BreakCounter::ask, &first), 6009, nullptr);
    EXPECT_TRUE(fs::exists(dir.file("sub/d.txt")));
}

} // namespace
