// Vimu::Path: normal form, composition and decomposition, questions and changes by path,
// and the user's folders under a faked environment.
#include <vimu/file.h>
#include <vimu/outlog.h>
#include <vimu/log.h>
#include <vimu/path.h>
#include <vimu/vimu.h>

#include "support/expecterror.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

using Vimu::Path;
using Vimu::String;
using VimuTest::ScopedEnv;
using VimuTest::TempDir;
using VimuTest::text;

namespace {

// The path's text; "<null>" for the null path.
std::string str(const Path& p) { return text(*p); }

unsigned modeOf(const std::string& file)
{
    struct stat st;
    EXPECT_EQ(stat(file.c_str(), &st), 0) << file;
    return st.st_mode & 07777;
}

// Changes the current folder for one test.
class ScopedCwd {
public:
    explicit ScopedCwd(const std::string& dir) : zOld(std::filesystem::current_path())
    {
        std::filesystem::current_path(dir);
    }
    ~ScopedCwd() { std::filesystem::current_path(zOld); }

private:
    std::filesystem::path zOld;
};

// ---- Text rules ----

TEST(Path, NormalForm)
{
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"D:\\Data\\", "D:/Data"},
        {" D: ", "D:/"},
        {"D:/", "D:/"},
        {"D:", "D:/"},
        {"D:a", "D:a"},
        {"/", "/"},
        {"//", "/"},
        {"a//", "a/"},
        {"\\\\host\\share", "//host/share"},
        {"\t /x/y/ \n", "/x/y"},
        {"a/./../b//c", "a/./../b//c"},
        {"MiXeD/Case", "MiXeD/Case"},
        {"/d/\xC3\xA9t\xC3\xA9/", "/d/\xC3\xA9t\xC3\xA9"},
        {"", ""},
        {"   ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(str(Path(c.in)), c.out);
        EXPECT_EQ(str(Path(String(c.in))), c.out);
    }
    EXPECT_EQ(str(Path(Vimu::LatinConst(4, "a\\b\\"))), "a/b");
    EXPECT_EQ(str(Path(L"C:\\w\\")), "C:/w");
    EXPECT_EQ(str(Path()), "<null>");
    EXPECT_EQ(str(Path(static_cast<const char*>(nullptr))), "<null>");
    EXPECT_TRUE(!Path());
    EXPECT_TRUE(!Path(""));
    EXPECT_FALSE(~Path(""));
    EXPECT_TRUE(~Path("x"));
    // Copies are not normalised again.
    Path joined("a");
    joined /= String("b/");
    EXPECT_EQ(str(Path(joined)), "a/b/");
}

TEST(Path, Joining)
{
    struct Case {
        Path left;
        const char* right;
        const char* joined;
    };
    const Case cases[] = {
        {Path("D:/a"), "b", "D:/a/b"},
        {Path("D:/"), "b", "D:/b"},
        {Path("a"), "/b", "a/b"},
        {Path(""), "b", "b"},
        {Path(), "b", "b"},
        {Path("a"), "", "a"},
        {Path("/"), "etc", "/etc"},
        {Path("a"), "b/", "a/b"},
        {Path("a"), "b\\c", "a/b/c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(str(c.left)) + " / " + c.right);
        EXPECT_EQ(str(c.left / String(c.right)), c.joined);
    }
    EXPECT_EQ(str(Path("a") / Path("b")), "a/b");
    EXPECT_EQ(str(Path("a") / Vimu::LatinConst(1, "b")), "a/b");
    EXPECT_EQ(str(Path("a") / L"b"), "a/b");

    // In place: joined the same way, but left as it is.
    Path p("a");
    p /= String("b\\");
    EXPECT_EQ(str(p), "a/b\\");
    Path none;
    none /= String("x/");
    EXPECT_EQ(str(none), "x/");

    EXPECT_EQ(str(Path("dir/a.txt") + String(".tmp")), "dir/a.txt.tmp");
    EXPECT_EQ(str(Path("dir") + String("/")), "dir");
    Path q("dir");
    q += String("/");
    EXPECT_EQ(str(q), "dir/");
}

TEST(Path, Decomposition)
{
    struct Case {
        const char* path;
        const char* withExt;
        const char* withoutExt;
        const char* ext;
        const char* parent;
    };
    const Case cases[] = {
        {"D:/d/a.tar.gz", "a.tar.gz", "a.tar", "gz", "D:/d"},
        {"D:/d/README", "README", "README", "<null>", "D:/d"},
        {"D:/d/.cfg", ".cfg", "", "cfg", "D:/d"},
        {"file.txt", "file.txt", "file", "txt", "<null>"},
        {"/x", "x", "x", "<null>", ""},
        {"D:/x", "x", "x", "<null>", "D:/"},
        {"D:/", "", "", "<null>", "D:/"},
        {"//host/share", "share", "share", "<null>", "//host"},
        {"/a.b/c", "c", "c", "<null>", "/a.b"},
        {"", "<null>", "<null>", "<null>", "<null>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const Path p(c.path);
        EXPECT_EQ(text(p.fileName(true)), c.withExt);
        EXPECT_EQ(text(p.fileName(false)), c.withoutExt);
        EXPECT_EQ(text(p.fileExt()), c.ext);
        EXPECT_EQ(str(p.filePath()), c.parent);
        EXPECT_EQ(str(p.parentDir()), c.parent);
    }
    EXPECT_EQ(text(Path().fileName()), "<null>");

    Path up("/a/b/c");
    EXPECT_EQ(str(--up), "/a/b");
    EXPECT_EQ(str(up), "/a/b");
    const Path fixed("/a/b/c");
    EXPECT_EQ(str(--fixed), "/a/b");
    EXPECT_EQ(str(fixed), "/a/b/c");
}

TEST(Path, TextConversions)
{
    EXPECT_EQ(text(Path("/A/b/C").toWinSlashes()), "\\A\\b\\C");
    EXPECT_EQ(str(Path("/A/\xC3\x89/C").lowCased()), "/a/\xC3\xA9/c");
    EXPECT_EQ(text(Path::replaceSpecChars(String("a:b|c?.txt"), Vimu::Char('_'))), "a_b_c_.txt");
    EXPECT_EQ(text(Path::replaceSpecChars(String("%*:;<>?|/\\"), Vimu::Char('-'))), "--------/\\");
    EXPECT_EQ(text(Path::replaceSpecChars(String(), Vimu::Char('-'))), "<null>");
    EXPECT_EQ(str(Path::root()), "/");
    EXPECT_EQ(Path::slash(), Vimu::Char('/'));
    EXPECT_EQ(Path::backSlash(), Vimu::Char('\\'));
    EXPECT_EQ(Path::colon(), Vimu::Char(':'));
    EXPECT_EQ(Path::devider(), Vimu::Char(';'));
    EXPECT_EQ(Path::dot(), Vimu::Char('.'));
    // There are no network shares or mapped drives: the path comes back as it is.
    EXPECT_EQ(str(Path("X:/dir/f").toUNC(true, true)), "X:/dir/f");
}

TEST(Path, WildcardMatch)
{
    struct Case {
        const char* name;
        const char* pattern;
        bool match;
    };
    const Case cases[] = {
        {"report.TXT", "*.txt", true},
        {"report.txt", "*.doc", false},
        {"report.txt", "*.doc;*.txt", true},
        {"report.txt", "*.doc; *.txt", true},
        {"noext", "*.*", true},
        {"a.b", "?.?", true},
        {"ab.b", "?.?", false},
        {"abc", "a*c", true},
        {"abdc", "a*c", true},
        {"abcd", "a*c", false},
        {"abc", "*", true},
        {"", "*", true},
        {"abc", "a**", true},
        {"img_001.jpeg", "img_??1.jp*", true},
        {"\xC3\xA9t\xC3\xA9.txt", "\xC3\x89T*", true},
        {"abc", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " ~ " + c.pattern);
        EXPECT_EQ(Path::isWildcardMatch(String(c.name), String(c.pattern)), c.match);
    }
    EXPECT_FALSE(Path::isWildcardMatch(String(), String("*")));
}

TEST(Path, ResolveAbsoluteWorksOnTheText)
{
    TempDir dir;
    ScopedCwd cwd(dir.str());
    const std::string here = std::filesystem::current_path().string();
    struct Case {
        const char* in;
        std::string out;
    };
    const Case cases[] = {
        {"a/./b/../c", here + "/a/c"},
        {".", here},
        {"/x/../../y", "/y"},
        {"//host//share/", "/host/share"},
        {"/", "/"},
        {"D:/d", here + "/D:/d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(str(Path(c.in).resolveAbsolute()), c.out);
    }
    // No link is followed: the text decides.
    ASSERT_EQ(symlink("/usr", (dir.str() + "/l").c_str()), 0);
    EXPECT_EQ(str(Path("l/..").resolveAbsolute()), here);

    EXPECT_TRUE(Path::compareRealPath(Path("a/../b"), Path(String(here.c_str()) + "/b")));
    EXPECT_FALSE(Path::compareRealPath(Path("b"), Path("B")));
    EXPECT_TRUE(Path::compareRealPath(Path(), Path("")));
    EXPECT_FALSE(Path::compareRealPath(Path(), Path("x")));
    EXPECT_VIMU_ERROR(Path().resolveAbsolute(), 2, nullptr);
}

// ---- The file system ----

TEST(Path, QuestionsAboutObjects)
{
    TempDir dir;
    const Path file = Path(dir.write("f.bin", std::string(1234, 'x')).c_str());
    const Path folder = dir.path() / "sub";
    ASSERT_EQ(mkdir(folder->utf8(), 0755), 0);
    const Path link = dir.path() / "link";
    ASSERT_EQ(symlink(file->utf8(), link->utf8()), 0);
    const Path dangling = dir.path() / "dangling";
    ASSERT_EQ(symlink("/nonexistent/vimu", dangling->utf8()), 0);
    const Path missing = dir.path() / "missing";

    struct Case {
        const Path& path;
        bool exists, isDir, isFile, isSymLink;
    };
    const Case cases[] = {
        {file, true, false, true, false},
        {folder, true, true, false, false},
        {link, true, false, true, true},
        {dangling, false, false, false, true},
        {missing, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(str(c.path));
        EXPECT_EQ(c.path.exists(), c.exists);
        EXPECT_EQ(c.path.isDir(), c.isDir);
        EXPECT_EQ(c.path.isFile(), c.isFile);
        EXPECT_EQ(c.path.isSymLink(), c.isSymLink);
    }
    for (const Path& none : {Path(), Path("")}) {
        EXPECT_FALSE(none.exists());
        EXPECT_FALSE(none.isDir());
        EXPECT_FALSE(none.isFile());
        EXPECT_FALSE(none.isSymLink());
        EXPECT_FALSE(none.isExecutable());
    }

    EXPECT_EQ(file.fileSize(), 1234);
    EXPECT_EQ(folder.fileSize(), 0);
    EXPECT_VIMU_ERROR(missing.fileSize(), 2, nullptr);

    EXPECT_GT(dir.path().spaceTotal(), 0u);
    EXPECT_LE(dir.path().spaceFree(), dir.path().spaceTotal());
    EXPECT_VIMU_ERROR(missing.spaceFree(), 2, nullptr);
}

TEST(Path, ModeBits)
{
    TempDir dir;
    const std::string name = dir.write("tool", "#!/bin/sh\n");
    const Path file(name.c_str());
    ASSERT_EQ(chmod(name.c_str(), 0644), 0);

    EXPECT_FALSE(file.isReadOnly());
    file.setReadOnly(true);
    EXPECT_EQ(modeOf(name), 0444u);
    EXPECT_TRUE(file.isReadOnly());
    file.setReadOnly(false);
    EXPECT_EQ(modeOf(name), 0644u);
    EXPECT_FALSE(file.isReadOnly());

    EXPECT_FALSE(file.isExecutable());
    file.setExecutable(true);
    EXPECT_EQ(modeOf(name), 0755u);
    EXPECT_TRUE(file.isExecutable());
    file.setExecutable(false);
    EXPECT_EQ(modeOf(name), 0644u);
    EXPECT_FALSE(file.isExecutable());

    // A folder cannot be opened for writing, and is not a program.
    EXPECT_TRUE(dir.path().isReadOnly());
    EXPECT_FALSE(dir.path().isExecutable());

    const Path missing = dir.path() / "missing";
    EXPECT_VIMU_ERROR(missing.isReadOnly(), 2, nullptr);
    EXPECT_VIMU_ERROR(missing.setReadOnly(true), 2, nullptr);
    EXPECT_VIMU_ERROR(missing.setExecutable(true), 2, nullptr);
}

TEST(Path, Times)
{
    TempDir dir;
    const Path file(dir.write("t", "x").c_str());
    const std::uint64_t access = Vimu::File::toFTime(1000000000);
    const std::uint64_t write = Vimu::File::toFTime(1200000000) + 1234500; // a fraction of a second too
    file.setTime(access, write);
    std::uint64_t a = 0, w = 0;
    file.getTime(&a, &w);
    EXPECT_EQ(a, access);
    EXPECT_EQ(w, write);
    file.getTime(nullptr, nullptr);

    // 0 keeps that time.
    file.setTime(0, Vimu::File::toFTime(1300000000));
    EXPECT_EQ(file.getTimeAccess(), access);
    EXPECT_EQ(file.getTimeWrite(), Vimu::File::toFTime(1300000000));

    EXPECT_VIMU_ERROR(dir.path().setTime(access, write), 5, nullptr);
    EXPECT_VIMU_ERROR((dir.path() / "missing").getTimeWrite(), 2, nullptr);
}

TEST(Path, Folders)
{
    TempDir dir;
    const Path a = dir.path() / "a";
    a.mkDir();
    EXPECT_TRUE(a.isDir());
    a.mkDir(true);
    EXPECT_VIMU_ERROR(a.mkDir(false), 183, nullptr);
    EXPECT_VIMU_ERROR((dir.path() / "no/such").mkDir(), 2, nullptr);

    const Path deep = dir.path() / "t/a/b/c";
    deep.mkDirTree();
    EXPECT_TRUE(deep.isDir());
    deep.mkDirTree();

    const Path file(dir.write("plain", "x").c_str());
    const Path below = file / "sub/dir";
    {
        const std::string expected = "cannot create dir: " + str(below);
        EXPECT_VIMU_ERROR(below.mkDirTree(), 6000, expected.c_str());
    }
    EXPECT_VIMU_ERROR(Path().mkDirTree(), 6005, "Path is empty");

    EXPECT_VIMU_ERROR((dir.path() / "t").delDir(), 145, nullptr);
    deep.delDir();
    EXPECT_FALSE(deep.exists());
    EXPECT_VIMU_ERROR(deep.delDir(), 2, nullptr);

    file.delFile();
    EXPECT_FALSE(file.exists());
    try {
        file.delFile();
        ADD_FAILURE() << "no error";
    } catch (const Vimu::Error& e) {
        EXPECT_EQ(e.code(), 2);
        EXPECT_NE(text(e.msg()).find(str(file)), std::string::npos) << text(e.msg());
    }
}

TEST(Path, MoveReplacesInOneStep)
{
    TempDir dir;
    const Path from(dir.write("new", "new data").c_str());
    const Path to(dir.write("old", "old data").c_str());
    from.move(to);
    EXPECT_FALSE(from.exists());
    EXPECT_EQ(dir.read("old"), "new data");

    const Path folder = dir.path() / "f";
    folder.mkDir();
    folder.move(dir.path() / "g");
    EXPECT_TRUE((dir.path() / "g").isDir());

    const Path missing = dir.path() / "missing";
    EXPECT_VIMU_ERROR(missing.move(to), 2, nullptr);
    try {
        missing.move(to);
    } catch (const Vimu::Error& e) {
        EXPECT_NE(text(e.msg()).find(str(missing) + " -> " + str(to)), std::string::npos) << text(e.msg());
    }
}

bool cancelAfter(void* arg)
{
    int& left = *static_cast<int*>(arg);
    return --left < 0;
}

TEST(Path, CopyFile)
{
    TempDir dir;
    const std::string big(3 * 1024 * 1024 + 17, 'b');
    const std::string srcName = dir.write("src", big);
    ASSERT_EQ(chmod(srcName.c_str(), 0750), 0);
    const Path src(srcName.c_str());
    src.setTime(0, Vimu::File::toFTime(1111111111));
    const Path dst = dir.path() / "dst";

    src.copyFile(dst);
    EXPECT_EQ(dir.read("dst"), big);
    EXPECT_EQ(modeOf(dst->utf8()), 0750u);
    EXPECT_EQ(dst.getTimeWrite(), Vimu::File::toFTime(1111111111));

    // Without overwrite an existing destination stays as it is.
    dir.write("dst", "keep");
    EXPECT_VIMU_ERROR(src.copyFile(dst, false), 183, nullptr);
    EXPECT_EQ(dir.read("dst"), "keep");

    // A cancelled copy leaves the destination, and nothing else behind.
    int chunks = 1;
    try {
        src.copyFile(dst, true, cancelAfter, &chunks);
        ADD_FAILURE() << "no error";
    } catch (const Vimu::Error& e) {
        EXPECT_EQ(e.code(), 1235);
        EXPECT_NE(text(e.msg()).find(str(src) + " -> " + str(dst)), std::string::npos) << text(e.msg());
    }
    EXPECT_EQ(dir.read("dst"), "keep");
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.str())) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 2);

    int never = 1000;
    src.copyFile(dst, true, cancelAfter, &never);
    EXPECT_EQ(dir.read("dst"), big);

    EXPECT_VIMU_ERROR((dir.path() / "missing").copyFile(dst, true), 2, nullptr);
    EXPECT_VIMU_ERROR(src.copyFile(dir.path() / "no/such/dir", true), 2, nullptr);
}

TEST(Path, SymLink)
{
    TempDir dir;
    ScopedCwd cwd(dir.str());
    const Path target("target");
    target.mkDir();
    dir.write("target/inside", "x");

    target.symLink(Path("link"));
    EXPECT_TRUE(Path("link").isSymLink());
    EXPECT_TRUE(Path("link/inside").isFile());
    EXPECT_EQ(std::filesystem::read_symlink(dir.file("link")).string(),
              std::filesystem::current_path().string() + "/target");

    // An empty folder where the link goes is taken over; a full one is not.
    Path("empty").mkDir();
    target.symLink(Path("empty"));
    EXPECT_TRUE(Path("empty").isSymLink());
    Path("full").mkDir();
    dir.write("full/f", "x");
    EXPECT_VIMU_ERROR(target.symLink(Path("full")), 145, nullptr);
    EXPECT_TRUE(Path("full/f").isFile());
}

TEST(Path, CurrentFolderAndExecutable)
{
    TempDir dir;
    const Path before = Path::currentDir();
    dir.path().setCurrentDir();
    EXPECT_EQ(str(Path::currentDir()), std::filesystem::current_path().string());
    before.setCurrentDir();
    EXPECT_EQ(str(Path::currentDir()), str(before));
    EXPECT_VIMU_ERROR((dir.path() / "missing").setCurrentDir(), 2, nullptr);

    const Path exe = Path::myselfExePath();
    EXPECT_EQ(str(exe), std::filesystem::read_symlink("/proc/self/exe").string());
    EXPECT_EQ(text(exe.fileName()), "vimu_path_test");
}

// ---- The user's folders ----

TEST(Path, HomeAndTemporaryFolders)
{
    TempDir dir;
    const Path home = dir.path() / "home";
    home.mkDir();
    {
        ScopedEnv env("HOME", (dir.str() + "/home/./").c_str());
        EXPECT_EQ(str(Path::homeDir()), str(home));
    }
    {
        ScopedEnv env("HOME", nullptr);
        EXPECT_VIMU_ERROR(Path::homeDir(), 2, "Environment for user directory is not defined : HOME");
    }
    {
        ScopedEnv env("HOME", (dir.str() + "/gone").c_str());
        {
            const std::string expected = "User directory point to invalid place " + dir.str() + "/gone";
            EXPECT_VIMU_ERROR(Path::homeDir(), 2, expected.c_str());
        }
    }
    {
        ScopedEnv env("TMPDIR", (dir.str() + "/home").c_str());
        EXPECT_EQ(str(Path::tmpDir()), str(home));
    }
    {
        ScopedEnv env("TMPDIR", nullptr);
        EXPECT_EQ(str(Path::tmpDir()), "/tmp");
    }
    {
        ScopedEnv env("TMPDIR", (dir.str() + "/gone").c_str());
        EXPECT_VIMU_ERROR(Path::tmpDir(), 2, nullptr);
    }
}

TEST(Path, UserPrivateTempDir)
{
    TempDir dir;
    ScopedEnv env("TMPDIR", dir.str().c_str());
    const std::string expected = dir.str() + "/tempApp-" + std::to_string(geteuid());
    EXPECT_EQ(str(Path::userPrivateTempDir("tempApp")), expected);
    struct stat st;
    ASSERT_EQ(lstat(expected.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A folder left open to others is closed again; a link planted under the name is refused.
    ASSERT_EQ(chmod(expected.c_str(), 0777), 0);
    Path::userPrivateTempDir("tempApp");
    ASSERT_EQ(lstat(expected.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const std::string planted = dir.str() + "/tempLink-" + std::to_string(geteuid());
    ASSERT_EQ(symlink(dir.str().c_str(), planted.c_str()), 0);
    EXPECT_VIMU_ERROR(Path::userPrivateTempDir("tempLink"), 3, nullptr);
}

TEST(Path, UserLocalConfigFolder)
{
    TempDir dir;
    ScopedCwd cwd(dir.str());
    const std::string here = std::filesystem::current_path().string();
    ScopedEnv home("HOME", (dir.str() + "/h").c_str());
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", (dir.str() + "/xdg").c_str());
        // Before start-up there is no program name: the folder itself.
        EXPECT_EQ(str(Path::userLocalConfigDir()), here + "/xdg");
    }
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
        EXPECT_EQ(str(Path::userLocalConfigDir()), here + "/h/.config");
    }
    {
        // A relative XDG_CONFIG_HOME does not count.
        ScopedEnv xdg("XDG_CONFIG_HOME", "rel");
        EXPECT_EQ(str(Path::userLocalConfigDir()), here + "/h/.config");
    }
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", "");
        ScopedEnv noHome("HOME", nullptr);
        EXPECT_VIMU_ERROR(Path::userLocalConfigDir(), 2,
                          "Environment for user local data is not defined: XDG_CONFIG_HOME, HOME");

        Path::setUserLocalConfigDir(String("x/y"));
        EXPECT_EQ(str(Path::userLocalConfigDir()), here + "/x/y");
        Path::setUserLocalConfigDir(String(""));
        EXPECT_VIMU_ERROR(Path::userLocalConfigDir(), 2, nullptr);
    }
    EXPECT_FALSE((dir.path() / "h/.config").exists());

    // The application's name is its log's program prompt.
    ScopedEnv xdg("XDG_CONFIG_HOME", (dir.str() + "/xdg").c_str());
    Vimu::init();
    Vimu::out().setPrompt(String("pellora"), Vimu::OutLog::ltProgram);
    EXPECT_EQ(str(Path::userLocalConfigDir()), here + "/xdg/pellora");
    Vimu::done();
}

} // namespace
