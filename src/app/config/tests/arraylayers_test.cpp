// The two layers of the configuration arrays as the program's roots use them: accumulative
// and replacing arrays, the global elements first, the switch to the user's list with and
// without copying, record and array copies, and an array outside a double root.
#include "historyconf.h"
#include "mainconf.h"

#include "support/confcheck.h"
#include "tests/support/expecterror.h"

#include <functional>
#include <string>
#include <vector>

using Vimu::String;
using VimuTest::text;

namespace {

std::string urls(const std::string& names)
{
    std::string out = "<urls>";
    for (char c : names)
        out += std::string("<url><name>") + c + "</name></url>";
    return out + "</urls>";
}

std::string namesOf(const Vimu::xmlArray<xUrl>& array)
{
    std::string out;
    for (int i = 0; i < array.xSize(); ++i)
        out += text(array[i].name.xGet());
    return out;
}

// A single-file root with the same element record.
struct PlainRoot : Vimu::xmlRoot {
    PlainRoot() : urls(this, "urls/url", false) {}
    Vimu::xmlArray<xUrl> urls;
};

class ArrayLayers : public ConfTest::Folder {};

// The replacing array "urls/url" of the history: the defaults text stands for the global
// level, the personal file for the user's.
TEST_F(ArrayLayers, ReplacingArray)
{
    struct Case {
        const char* what;
        std::string global;                      // element names of the global level
        std::string personal;                    // of the personal file; "-" for no file
        std::function<void(xHistory&)> change;   // what the program does
        std::string shown;                       // names after the change
        bool local;                              // the user's list is current
        std::string reloaded;                    // names after storing and loading again
    };
    const std::vector<Case> cases = {
        {"global alone", "ab", "-", nullptr, "ab", false, "ab"},
        {"the personal list replaces the global one", "ab", "c", nullptr, "c", true, "c"},
        {"writing switches with copying", "ab", "-",
         [](xHistory& h) { h.urls[1].name.xSet(String("B")); }, "aB", true, "aB"},
        {"reading does not switch", "ab", "-",
         [](xHistory& h) { (void)static_cast<const xHistory&>(h).urls[0].name.xGet(); }, "ab", false, "ab"},
        {"appending switches with copying", "ab", "-", [](xHistory& h) { h.urls.xAppend().name.xSet(String("c")); },
         "abc", true, "abc"},
        {"an array copy switches without copying", "ab", "-",
         [](xHistory& h) {
             PlainRoot other;
             other.urls.xAppend().name.xSet(String("x"));
             other.urls.xAppend().name.xSet(String("y"));
             h.urls = other.urls;
         },
         "xy", true, "xy"},
        {"copying an empty array empties the user's list", "ab", "-",
         [](xHistory& h) {
             PlainRoot other;
             h.urls = other.urls;
         },
         "", true, ""},
        {"erasing works on the copies", "abc", "-", [](xHistory& h) { h.urls.xErase(0); }, "bc", true, "bc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(personal("history"));
        if (c.personal != "-")
            writeConf("user/history.personal.conf", urls(c.personal));
        const std::string defaults = "<config>" + urls(c.global) + "</config>";
        {
            xHistory history;
            history.xLoad(String(defaults.c_str()));
            EXPECT_EQ(history.urls.xGlobalElementCount(), static_cast<int>(c.global.size()));
            if (c.change)
                c.change(history);
            EXPECT_EQ(namesOf(history.urls), c.shown);
            EXPECT_EQ(history.urls.xHasLocal(), c.local);
            history.xStore();
        }
        xHistory again;
        again.xLoad(String(defaults.c_str()));
        EXPECT_EQ(namesOf(again.urls), c.reloaded);
    }
}

// The accumulative array "conf/set" of the main configuration: the global profiles first,
// never copied into the user's list, never written to the personal file, never changed.
TEST_F(ArrayLayers, AccumulativeArray)
{
    VimuTest::ScopedEnv noGlobal("PELLORA_MAIN_CONF", nullptr);
    const String defaults("<config><conf><set><name>g1</name></set><set><name>g2</name></set></conf></config>");
    writeConf("user/main.personal.conf", "<conf><set><name>p1</name></set></conf>");
    {
        MainConf::Root conf;
        conf.xLoad(defaults);
        ASSERT_EQ(conf.conf.xSize(), 3);
        EXPECT_TRUE(conf.conf.xIsAccumalative());
        EXPECT_EQ(conf.conf.xGlobalElementCount(), 2);
        const char* names[] = {"g1", "g2", "p1"};
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(text(conf.conf[i].name.xGet()), names[i]);
        // Writing access leaves the global elements where they are.
        conf.conf[3 - 1].useProxy.xSet(true);
        EXPECT_EQ(conf.conf.xSize(), 3);
        EXPECT_VIMU_ERROR(conf.conf.xErase(0), 5, "Access to global array elements is denied. Index: 0");
        conf.conf.xAppend().name.xSet(String("p2"));
        conf.activeConf.xSet(String("g2"));
        EXPECT_EQ(text(MainConf::currentAccount(conf).name.xGet()), "g2");
        conf.xStore();
    }
    const std::string stored = ConfTest::readFile(personal("main"));
    EXPECT_EQ(stored.find("g1"), std::string::npos) << stored;
    EXPECT_NE(stored.find("p2"), std::string::npos) << stored;
    MainConf::Root again;
    again.xLoad(defaults);
    ASSERT_EQ(again.conf.xSize(), 4);
    EXPECT_TRUE(again.conf[2].useProxy.xGet());
    EXPECT_EQ(text(again.conf[3].name.xGet()), "p2");
}

// Outside a double root an array is one list: writing never switches it.
TEST_F(ArrayLayers, PlainRootNeverSwitches)
{
    PlainRoot plain;
    plain.xLoadFromString(String(("<config>" + urls("ab") + "</config>").c_str()));
    plain.urls[0].name.xSet(String("A"));
    plain.urls.xAppend().name.xSet(String("c"));
    EXPECT_FALSE(plain.urls.xHasLocal());
    EXPECT_EQ(plain.urls.xGlobalElementCount(), 0);
    EXPECT_EQ(namesOf(plain.urls), "Abc");
    PlainRoot again;
    again.xLoadFromString(plain.xStoreToString());
    EXPECT_EQ(namesOf(again.urls), "Abc");
}

// A record copy takes every value, nested records and arrays included, and keeps the order
// of array elements; the copy is independent of its source.
TEST_F(ArrayLayers, RecordAndArrayCopies)
{
    VimuTest::ScopedEnv noGlobal("PELLORA_MAIN_CONF", nullptr);
    MainConf::Root conf;
    conf.xLoad();
    MainConf::Conf& source = conf.conf.xAppend();
    source.name.xSet(String("src"));
    source.db.address.xSet(String("db.test:1"));
    source.durnavel.local.xSet(false);
    source.secondaryProxy.password.xSet(String("pw"));
    conf.defaultConf = source;
    EXPECT_EQ(text(conf.defaultConf.name.xGet()), "src");
    EXPECT_EQ(text(conf.defaultConf.db.address.xGet()), "db.test:1");
    EXPECT_FALSE(conf.defaultConf.durnavel.local.xGet());
    EXPECT_EQ(text(conf.defaultConf.secondaryProxy.password.xGet()), "pw");
    source.name.xSet(String("changed"));
    EXPECT_EQ(text(conf.defaultConf.name.xGet()), "src");

    xHistory a;
    xHistory b;
    for (const char* name : {"3", "1", "2"}) {
        xUrl& u = a.parents.xAppend();
        u.name.xSet(String(name));
        u.uid.xSet(7);
    }
    b.parents.xAppend();
    b.parents = a.parents;
    EXPECT_EQ(namesOf(b.parents), "312");
    EXPECT_EQ(b.parents[2].uid.xGet(), 7);
    a.parents.xErase(0);
    EXPECT_EQ(namesOf(b.parents), "312");
    b.parents = b.parents;
    EXPECT_EQ(namesOf(b.parents), "312");
}

} // namespace
