// Configuration roots and their files: searches, the levels of a double root, safe stores.
#include <vimu/log.h>
#include <vimu/outlog.h>
#include <vimu/vimu.h>
#include <vimu/xmlcfg.h>

#include "support/expecterror.h"
#include "support/fdcapture.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using Vimu::Error;
using Vimu::Path;
using Vimu::String;
using VimuTest::text;

namespace fs = std::filesystem;

using VimuTest::TempDir;

namespace {

std::string str(const String& s) { return text(s); }

const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

void writeFile(const std::string& path, const std::string& content)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

using VimuTest::ScopedEnv;

struct Single : Vimu::xmlRoot {
    Single() : name(this, "name", "none"), n(this, "n", 0) {}
    Vimu::xmlString name;
    Vimu::xmlInt n;
};

struct Main : Vimu::xmlDoubleRoot {
    explicit Main(const char* base = "xmlroottest", bool platform = false)
        : xmlDoubleRoot(base, platform, "XMLROOT_TEST_GLOBAL", ""), a(this, "a", 1), b(this, "b", "b0"),
          locked(this, "locked", 0), tags(this, "tags/tag", true), list(this, "list/v", false)
    {
    }
    Vimu::xmlInt a;
    Vimu::xmlString b;
    Vimu::xmlInt locked;
    Vimu::xmlArray<Vimu::xmlString> tags;
    Vimu::xmlArray<Vimu::xmlInt> list;
};

// Every test gets a user configuration folder of its own and no global file.
class XmlRootFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        userDir = dir.file("user");
        Path::setUserLocalConfigDir(String(userDir.c_str()));
    }
    void TearDown() override { Path::setUserLocalConfigDir(String()); }

    bool exists(const std::string& path) const { return fs::exists(path); }

    TempDir dir;
    std::string userDir;
    ScopedEnv noGlobal{"XMLROOT_TEST_GLOBAL", nullptr};
};

// ---- Single roots ----

TEST_F(XmlRootFiles, SingleRootSearch)
{
    Single s;
    EXPECT_VIMU_ERROR(s.xLoad(Path("nosuch.conf")), 2, "xmlConfig. nosuch.conf. Can't find config file to load");

    const std::string file = dir.file("x.conf");
    writeFile(file, "<config><n>4</n></config>");
    s.xLoad(Path(file.c_str()));
    EXPECT_EQ(s.n.xGet(), 4);
    EXPECT_EQ(str(*s.xLastLoadPath()), file);

    // An empty path loads the last one again.
    writeFile(file, "<config><n>5</n></config>");
    s.xLoad();
    EXPECT_EQ(s.n.xGet(), 5);

    // The current folder counts only for a name that says so.
    const fs::path here = fs::current_path();
    fs::current_path(dir.str());
    EXPECT_VIMU_ERROR(s.xLoad(Path("x.conf")), 2, "xmlConfig. x.conf. Can't find config file to load");
    EXPECT_NO_THROW(s.xLoad(Path("./x.conf")));
    fs::current_path(here);
    EXPECT_EQ(str(*s.xLastLoadPath()), file);
}

TEST_F(XmlRootFiles, SingleRootVariable)
{
    Single s;
    const std::string file = dir.file("etc/y.conf");
    writeFile(file, "<config><name>from variable</name></config>");
    {
        ScopedEnv env("XMLROOT_TEST_SINGLE", file.c_str());
        s.xLoad(Path("whatever.conf"), String("XMLROOT_TEST_SINGLE"));
        EXPECT_EQ(str(s.name.xGet()), "from variable");
    }
    {
        // A folder: its file of the same name, even when that one is missing.
        ScopedEnv env("XMLROOT_TEST_SINGLE", dir.file("etc").c_str());
        s.xLoad(Path("/somewhere/y.conf"), String("XMLROOT_TEST_SINGLE"));
        EXPECT_EQ(str(s.name.xGet()), "from variable");
        try {
            s.xLoad(Path("missing.conf"), String("XMLROOT_TEST_SINGLE"));
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), 2);
            EXPECT_NE(str(e.msg()).find("file: " + dir.file("etc/missing.conf")), std::string::npos) << str(e.msg());
        }
        // A failed load leaves the tree reset.
        EXPECT_EQ(str(s.name.xGet()), "none");
    }
}

TEST_F(XmlRootFiles, SingleRootStoreIsSafe)
{
    Single s;
    EXPECT_VIMU_ERROR(s.xStore(), 6005, "xmlConfig. Target to save not specified");

    const std::string file = dir.file("s.conf");
    writeFile(file, "old");
    chmod(file.c_str(), 0444);
    s.n.xSet(3);
    s.xStore(Path(file.c_str()));
    EXPECT_EQ(readFile(file), kDecl + "<config>\n\t<n>3</n>\n</config>\n");
    EXPECT_FALSE(exists(file + ".$$$"));

    // A file closed to others stays closed.
    chmod(file.c_str(), 0600);
    s.n = 4;
    s.xStore(Path(file.c_str()));
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(readFile(file), kDecl + "<config>\n\t<n>4</n>\n</config>\n");

    // A store that cannot be done says so, naming the file.
    const std::string nowhere = dir.file("no/such/folder/s.conf");
    try {
        s.xStore(Path(nowhere.c_str()));
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), 2);
        EXPECT_EQ(str(e.msg()).find("xmlConfig. Can't store " + nowhere + ":"), 0u) << str(e.msg());
    }
}

// A root holding secrets is written for its owner alone: a new file, a file that was open to
// others, and a temporary file left behind by an earlier store.
TEST_F(XmlRootFiles, OwnerOnlyStore)
{
    Single s;
    s.xSetOwnerOnly(true);
    const std::string file = dir.file("secret.conf");
    const auto modeOf = [](const std::string& path) {
        struct stat st {};
        EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
        return st.st_mode & 0777;
    };
    for (const int before : {-1, 0644, 0600}) {
        std::filesystem::remove(file);
        if (before >= 0) {
            writeFile(file, "old");
            chmod(file.c_str(), static_cast<mode_t>(before));
        }
        writeFile(file + ".$$$", "stale");
        chmod((file + ".$$$").c_str(), 0666);
        s.n.xSet(before);
        s.xStore(Path(file.c_str()));
        EXPECT_EQ(modeOf(file), 0600u) << before;
        EXPECT_FALSE(exists(file + ".$$$"));
    }
}

TEST_F(XmlRootFiles, UnreadableTextNeverReplacesTheFile)
{
    // Element names are not checked beyond what breaks a tag; a blank makes the text
    // unreadable, which the read-back after writing catches.
    struct Blank : Vimu::xmlRoot {
        Blank() : v(this, "bad name", 0) {}
        Vimu::xmlInt v;
    } b;
    const std::string file = dir.file("b.conf");
    writeFile(file, "old");
    b.v.xSet(1);
    try {
        b.xStore(Path(file.c_str()));
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), 6202);
        EXPECT_EQ(str(e.msg()).find("xmlConfig. Can't store " + file + ":"), 0u) << str(e.msg());
    }
    EXPECT_EQ(readFile(file), "old");
    // Left for inspection.
    EXPECT_TRUE(exists(file + ".$$$"));
}

// ---- Double roots ----

TEST(XmlDoubleRoot, FileNames)
{
    Main plain("settings", false);
    EXPECT_EQ(str(plain.xBaseName()), "settings.conf");
    EXPECT_EQ(str(plain.xPersonalName()), "settings.personal.conf");
    Main platform("settings", true);
    EXPECT_EQ(str(platform.xBaseName()), "settings.win.conf");
    EXPECT_EQ(str(platform.xPersonalName()), "settings.personal.conf");

    // Without a base name: the application's name registered with the log.
    Vimu::init(true);
    Vimu::out().setPrompt(String("promptapp"), Vimu::OutLog::ltProgram);
    Main named("");
    EXPECT_EQ(str(named.xBaseName()), "promptapp.conf");
    EXPECT_EQ(str(named.xAppName()), "promptapp");
    Vimu::done();
}

TEST_F(XmlRootFiles, GlobalFileThroughVariable)
{
    const std::string v = dir.file("g");
    const struct {
        const char* relative; // under the variable's folder
        bool pointAtFile;
    } cases[] = {{"direct.conf", true}, {"app.conf", false}, {".app/app.conf", false}, {"app/app.conf", false},
                 {"etc/app.conf", false}};
    for (const auto& c : cases) {
        fs::remove_all(v);
        writeFile(v + "/" + c.relative, "<config/>");
        const std::string value = c.pointAtFile ? v + "/" + c.relative : v;
        ScopedEnv env("XMLROOT_TEST_VAR", value.c_str());
        EXPECT_EQ(str(*Vimu::xmlDoubleRoot::xFindGlobalCfg(String("app.conf"), String("XMLROOT_TEST_VAR"),
                                                           String("app"))),
                  v + "/" + c.relative);
    }
    ScopedEnv none("XMLROOT_TEST_VAR", nullptr);
    EXPECT_TRUE(!Vimu::xmlDoubleRoot::xFindGlobalCfg(String("app.conf"), String("XMLROOT_TEST_VAR"), String("app")));
    Main m;
    EXPECT_EQ(str(*m.xFindGlobalCfg(true)), "xmlroottest.conf");
}

class XmlDoubleRootLevels : public XmlRootFiles {
protected:
    void SetUp() override
    {
        XmlRootFiles::SetUp();
        global = dir.file("global/xmlroottest.conf");
        personal = userDir + "/xmlroottest.personal.conf";
        globalEnv.emplace("XMLROOT_TEST_GLOBAL", dir.file("global").c_str());
    }

    std::string global;
    std::string personal;
    std::optional<ScopedEnv> globalEnv;
    Main conf;
};

TEST_F(XmlDoubleRootLevels, LevelsMergeAndOnlyDifferencesAreStored)
{
    writeFile(global, "<config><a>3</a><locked Lock=\"1\">5</locked><tags><tag>g</tag></tags></config>");
    writeFile(personal, "<config><b>mine</b><locked>9</locked><tags><tag>p</tag></tags></config>");
    conf.xLoad("<config><a>2</a><list><v>1</v></list><tags><tag>d</tag></tags></config>");

    EXPECT_EQ(str(*conf.xGlobalCfgName()), global);
    EXPECT_EQ(str(*conf.xPersonalCfgName()), personal);
    EXPECT_EQ(conf.a.xGet(), 3);
    EXPECT_EQ(str(conf.b.xGet()), "mine");
    EXPECT_EQ(conf.locked.xGet(), 5);
    ASSERT_EQ(conf.tags.xSize(), 2);
    EXPECT_EQ(str(conf.tags[0].xGet()), "g");
    EXPECT_EQ(str(conf.tags[1].xGet()), "p");
    ASSERT_EQ(conf.list.xSize(), 1);

    // Stored unchanged: exactly the user's own differences, through the temporary file.
    const std::string expected = kDecl + "<config>\n\t<b>mine</b>\n\t<tags>\n\t\t<tag>p</tag>\n\t</tags>\n</config>\n";
    conf.xStore();
    EXPECT_EQ(readFile(personal), expected);
    EXPECT_FALSE(fs::exists(personal + ".$$$"));

    // A value set back to its global state is not stored; a locked one never is.
    conf.a.xSet(3);
    conf.locked.xSet(6);
    conf.xStore();
    EXPECT_EQ(readFile(personal), expected);
    conf.a.xSet(4);
    conf.xStore();
    EXPECT_EQ(readFile(personal),
              kDecl + "<config>\n\t<a>4</a>\n\t<b>mine</b>\n\t<tags>\n\t\t<tag>p</tag>\n\t</tags>\n</config>\n");

    // The global file itself is never written.
    EXPECT_EQ(readFile(global), "<config><a>3</a><locked Lock=\"1\">5</locked><tags><tag>g</tag></tags></config>");
}

TEST_F(XmlDoubleRootLevels, ReloadFollowsTheFilesAsTheyAreNow)
{
    const std::string defaults = "<config><a>2</a></config>";
    writeFile(global, "<config><a Lock=\"1\">5</a></config>");
    writeFile(personal, "<config><a>9</a></config>");
    conf.xLoad(defaults.c_str());
    EXPECT_EQ(conf.a.xGet(), 5);
    // The administrator changes the locked value, then lifts the lock.
    writeFile(global, "<config><a Lock=\"1\">6</a></config>");
    conf.xLoad(defaults.c_str());
    EXPECT_EQ(conf.a.xGet(), 6);
    writeFile(global, "<config><a>6</a></config>");
    conf.xLoad(defaults.c_str());
    EXPECT_EQ(conf.a.xGet(), 9);
    EXPECT_FALSE(conf.a.xIsLocked());
}

TEST_F(XmlDoubleRootLevels, GlobalFileWithoutDefaultsMayLock)
{
    writeFile(global, "<config><a Lock=\"1\">7</a></config>");
    writeFile(personal, "<config><a>8</a></config>");
    conf.xLoad();
    EXPECT_EQ(conf.a.xGet(), 7);
    EXPECT_TRUE(conf.a.xIsLocked());
}

TEST_F(XmlDoubleRootLevels, EmptyPersonalFileIsIgnoredAndReplaced)
{
    writeFile(global, "<config><a>3</a></config>");
    writeFile(personal, "");
    conf.xLoad();
    EXPECT_TRUE(!conf.xPersonalCfgName());
    EXPECT_EQ(conf.a.xGet(), 3);
    conf.b.xSet("changed");
    conf.xStore();
    EXPECT_EQ(readFile(personal), kDecl + "<config>\n\t<b>changed</b>\n</config>\n");
}

TEST_F(XmlDoubleRootLevels, FirstStoreCreatesTheUserFolder)
{
    fs::remove_all(userDir);
    conf.xLoad();
    conf.a.xSet(9);
    conf.xStore();
    EXPECT_EQ(readFile(personal), kDecl + "<config>\n\t<a>9</a>\n</config>\n");
    Main again;
    again.xLoad();
    EXPECT_EQ(again.a.xGet(), 9);
}

TEST_F(XmlDoubleRootLevels, OwnLocalFolderIsWhereTheStoreGoes)
{
    const std::string local = dir.file("local");
    fs::create_directories(local);
    conf.xSetLocalDir(String(local.c_str()));
    conf.xLoad();
    conf.a.xSet(6);
    conf.xStore();
    EXPECT_TRUE(fs::exists(local + "/xmlroottest.personal.conf"));
    EXPECT_FALSE(fs::exists(personal));
    Main again;
    again.xSetLocalDir(String(local.c_str()));
    again.xLoad();
    EXPECT_EQ(again.a.xGet(), 6);
}

TEST_F(XmlDoubleRootLevels, BrokenLevelResetsEverything)
{
    writeFile(global, "<config><a>3</a></config>");
    writeFile(personal, "<config><b>x</b>");
    try {
        conf.xLoad();
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), 6202);
        EXPECT_NE(str(e.msg()).find(personal), std::string::npos);
    }
    EXPECT_EQ(conf.a.xGet(), 1);
    EXPECT_FALSE(conf.a.xHasGlobal());

    // Defaults alone.
    conf.xLoadDefaults("<config><a>2</a></config>");
    EXPECT_EQ(conf.a.xGet(), 2);
    EXPECT_TRUE(conf.a.xHasGlobal());
    EXPECT_VIMU_ERROR(conf.xLoadDefaults("<config><a>x</a></config>"), 6203, nullptr);
    EXPECT_EQ(conf.a.xGet(), 1);
}

TEST_F(XmlDoubleRootLevels, NoUserFolderMeansNoStore)
{
    Path::setUserLocalConfigDir(String());
    ScopedEnv noXdg("XDG_CONFIG_HOME", nullptr);
    ScopedEnv noHome("HOME", nullptr);
    conf.xLoad();
    EXPECT_TRUE(!conf.xFindPersonalCfg(true));
    conf.a.xSet(2);
    EXPECT_VIMU_ERROR(conf.xStore(), 6005, nullptr);
}

// ---- Files beside the program ----

// Runs a copy of this test program from a folder of its own (the program's folder is where
// global files are looked for), with one test of XmlRootChild.
int runCopyFrom(const std::string& binDir, const std::string& test, const std::string& userDir)
{
    fs::create_directories(binDir);
    const std::string copy = binDir + "/xmlroot_child";
    fs::copy_file("/proc/self/exe", copy, fs::copy_options::overwrite_existing);
    fs::permissions(copy, fs::perms::owner_all);
    const std::string command = "XMLROOT_CHILD_USER='" + userDir + "' '" + copy +
                                "' --gtest_filter=XmlRootChild." + test + " >'" + binDir + "/out.txt' 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(XmlRootFiles, GlobalFileInProgramEtcFolder)
{
    const std::string bin = dir.file("bin");
    writeFile(bin + "/etc/xmlroottest.conf", "<config><a>3</a><b>global</b></config>");
    writeFile(bin + "/xmlroottest-single.conf", "<config><n>12</n></config>");
    EXPECT_EQ(runCopyFrom(bin, "*", userDir), 0) << readFile(bin + "/out.txt");
    // The child stored one changed value: the personal file holds just that.
    EXPECT_EQ(readFile(userDir + "/xmlroottest.personal.conf"), kDecl + "<config>\n\t<a>4</a>\n</config>\n");
}

TEST(XmlRootChild, GlobalFromEtcAndFirstStore)
{
    const char* user = std::getenv("XMLROOT_CHILD_USER");
    if (!user)
        GTEST_SKIP() << "runs in a copy of the program started by GlobalFileInProgramEtcFolder";
    Path::setUserLocalConfigDir(String(user));
    ScopedEnv noGlobal("XMLROOT_TEST_GLOBAL", nullptr);
    Main conf;
    conf.xLoad();
    EXPECT_EQ(str(*conf.xGlobalCfgName()), str(*Path::myselfExePath().filePath()) + "/etc/xmlroottest.conf");
    EXPECT_EQ(conf.a.xGet(), 3);
    EXPECT_EQ(str(conf.b.xGet()), "global");
    conf.a.xSet(4);
    conf.xStore();

    // A hidden name that is not there is also tried without its dot.
    Single s;
    s.xLoad(Path(".xmlroottest-single.conf"));
    EXPECT_EQ(s.n.xGet(), 12);
}

} // namespace
