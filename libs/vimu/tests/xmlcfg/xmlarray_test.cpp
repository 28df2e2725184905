// Configuration arrays: indexes, the two merge kinds under a double root, what is stored.
#include <vimu/xmlcfg.h>

#include "support/expecterror.h"
#include "support/fdcapture.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

using Vimu::Error;
using Vimu::String;
using VimuTest::text;

using VimuTest::TempDir;

namespace {

std::string str(const String& s) { return text(s); }

const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

struct Item : Vimu::xmlStruct {
    Item(Vimu::xmlContainer* parent, const String& name) : xmlStruct(parent, name), name(this, "name"), n(this, "n", 0) {}
    Vimu::xmlString name;
    Vimu::xmlInt n;
};

// Global level from a defaults text, personal level from a file in a folder of the test's.
struct Layers : Vimu::xmlDoubleRoot {
    Layers()
        : xmlDoubleRoot("xmlarraytest", false, "", ""), acc(this, "acc/e", true), rep(this, "rep/e", false),
          items(this, "items/item", false)
    {
    }
    Vimu::xmlArray<Vimu::xmlInt> acc;
    Vimu::xmlArray<Vimu::xmlInt> rep;
    Vimu::xmlArray<Item> items;
};

class XmlArrayLayers : public ::testing::Test {
protected:
    void load(const std::string& defaults, const std::string& personal)
    {
        if (!personal.empty())
            std::ofstream(dir.file("xmlarraytest.personal.conf")) << personal;
        conf.xSetLocalDir(dir.str().c_str());
        conf.xLoad(defaults.c_str());
    }
    std::vector<int> values(const Vimu::xmlArray<Vimu::xmlInt>& a)
    {
        std::vector<int> v;
        for (int i = 0; i < a.xSize(); ++i)
            v.push_back(a[i].xGet());
        return v;
    }

    TempDir dir;
    Layers conf;
};

TEST_F(XmlArrayLayers, AccumulativeShowsGlobalThenLocal)
{
    load("<config><acc><e>1</e><e>2</e></acc></config>", "<config><acc><e>3</e></acc></config>");
    EXPECT_TRUE(conf.acc.xIsAccumalative());
    EXPECT_EQ(conf.acc.xGlobalElementCount(), 2);
    EXPECT_EQ(values(conf.acc), (std::vector<int>{1, 2, 3}));

    EXPECT_VIMU_ERROR(conf.acc.xErase(0), 5, "Access to global array elements is denied. Index: 0");
    EXPECT_VIMU_ERROR(conf.acc.xErase(1), 5, "Access to global array elements is denied. Index: 1");
    EXPECT_VIMU_ERROR(conf.acc.xSwap(1, 2), 5, nullptr);
    conf.acc.xInsert(2);
    conf.acc[2].xSet(9);
    conf.acc.xInsert(4);
    conf.acc[4].xSet(10);
    EXPECT_EQ(values(conf.acc), (std::vector<int>{1, 2, 9, 3, 10}));
    conf.acc.xErase(3);
    EXPECT_EQ(values(conf.acc), (std::vector<int>{1, 2, 9, 10}));

    // Only the user's elements go to the personal file.
    EXPECT_EQ(str(conf.xStoreToString()),
              kDecl + "<config>\n\t<acc>\n\t\t<e>9</e>\n\t\t<e>10</e>\n\t</acc>\n</config>\n");
    conf.acc.xResize(2);
    EXPECT_EQ(str(conf.xStoreToString()), kDecl + "<config>\n</config>\n");
}

TEST_F(XmlArrayLayers, ReplacingCopiesGlobalElementsOnFirstChange)
{
    load("<config><rep><e>1</e><e>2</e></rep></config>", "");
    EXPECT_FALSE(conf.rep.xIsAccumalative());
    EXPECT_FALSE(conf.rep.xHasLocal());
    EXPECT_EQ(str(conf.xStoreToString()), kDecl + "<config>\n</config>\n");

    conf.rep.xAppend().xSet(3);
    EXPECT_TRUE(conf.rep.xHasLocal());
    EXPECT_EQ(values(conf.rep), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(str(conf.xStoreToString()),
              kDecl + "<config>\n\t<rep>\n\t\t<e>1</e>\n\t\t<e>2</e>\n\t\t<e>3</e>\n\t</rep>\n</config>\n");
    conf.rep.xSwap(0, 1);
    EXPECT_EQ(values(conf.rep), (std::vector<int>{2, 1, 3}));
    conf.rep.xSwap(0, 1);
    // Equal to the global elements again: nothing to store.
    conf.rep.xErase(2);
    EXPECT_EQ(str(conf.xStoreToString()), kDecl + "<config>\n</config>\n");
}

TEST_F(XmlArrayLayers, PersonalListReplacesGlobalList)
{
    load("<config><rep><e>1</e><e>2</e></rep><acc><e>1</e></acc></config>",
         "<config><rep><e>7</e></rep><acc/></config>");
    EXPECT_EQ(values(conf.rep), (std::vector<int>{7}));
    EXPECT_EQ(values(conf.acc), (std::vector<int>{1}));
}

TEST_F(XmlArrayLayers, RecordElementsAreCopiedMemberByMember)
{
    load("<config><items><item><name>a</name><n>1</n></item><item><name>b</name></item></items></config>", "");
    conf.items[1].n.xSet(5);
    ASSERT_EQ(conf.items.xSize(), 2);
    EXPECT_EQ(str(conf.items[0].name.xGet()), "a");
    EXPECT_EQ(conf.items[0].n.xGet(), 1);
    EXPECT_EQ(conf.items[1].n.xGet(), 5);
    // Every element is written whole; inside it, members at their defaults are left out.
    EXPECT_EQ(str(conf.xStoreToString()), kDecl +
                                              "<config>\n\t<items>\n"
                                              "\t\t<item>\n\t\t\t<name>a</name>\n\t\t\t<n>1</n>\n\t\t</item>\n"
                                              "\t\t<item>\n\t\t\t<name>b</name>\n\t\t\t<n>5</n>\n\t\t</item>\n"
                                              "\t</items>\n</config>\n");
}

TEST_F(XmlArrayLayers, LockedArrayKeepsItsElements)
{
    load("<config><rep Lock=\"1\"><e>1</e><e>2</e></rep><acc Lock=\"1\"><e>5</e></acc></config>",
         "<config><rep><e>7</e></rep><acc><e>8</e></acc></config>");
    EXPECT_EQ(values(conf.rep), (std::vector<int>{1, 2}));
    EXPECT_EQ(values(conf.acc), (std::vector<int>{5}));
    EXPECT_EQ(str(conf.xStoreToString()), kDecl + "<config>\n</config>\n");
}

TEST_F(XmlArrayLayers, NestedArraysAreCopiedWithTheirRecord)
{
    struct Group : Vimu::xmlStruct {
        Group(Vimu::xmlContainer* parent, const String& name)
            : xmlStruct(parent, name), members(this, "members/m", false)
        {
        }
        Vimu::xmlArray<Vimu::xmlString> members;
    };
    struct Groups : Vimu::xmlDoubleRoot {
        Groups() : xmlDoubleRoot("xmlarraytest-groups", false, "", ""), groups(this, "groups/g", false) {}
        Vimu::xmlArray<Group> groups;
    } g;
    g.xSetLocalDir(dir.str().c_str());
    g.xLoad("<config><groups><g><members><m>a</m><m>b</m></members></g></groups></config>");
    g.groups.xAppend();
    ASSERT_EQ(g.groups.xSize(), 2);
    ASSERT_EQ(g.groups[0].members.xSize(), 2);
    EXPECT_EQ(str(g.groups[0].members[1].xGet()), "b");
    EXPECT_EQ(str(g.xStoreToString()), kDecl +
                                           "<config>\n\t<groups>\n"
                                           "\t\t<g>\n\t\t\t<members>\n\t\t\t\t<m>a</m>\n\t\t\t\t<m>b</m>\n"
                                           "\t\t\t</members>\n\t\t</g>\n"
                                           "\t\t<g>\n\t\t</g>\n"
                                           "\t</groups>\n</config>\n");
}

TEST(XmlArray, SingleRootIsOnePlainList)
{
    struct R : Vimu::xmlRoot {
        R() : list(this, "list/v", true) {}
        Vimu::xmlArray<Vimu::xmlInt> list;
    } r;
    EXPECT_EQ(str(r.xStoreToString()), kDecl + "<config>\n</config>\n");
    r.xLoadFromString("<config><list><v>1</v><v>2</v></list></config>");
    // Accumulation needs a global level, which only a double root has.
    EXPECT_FALSE(r.list.xIsAccumalative());
    EXPECT_FALSE(r.list.xHasLocal());
    r.list.xErase(0);
    EXPECT_EQ(r.list.xSize(), 1);
    EXPECT_EQ(str(r.xStoreToString()), kDecl + "<config>\n\t<list>\n\t\t<v>2</v>\n\t</list>\n</config>\n");
}

TEST(XmlArray, IndexChecks)
{
    struct R : Vimu::xmlRoot {
        R() : list(this, "list/v", false) {}
        Vimu::xmlArray<Vimu::xmlInt> list;
    } r;
    r.list.xAppend().xSet(1);
    // The size is a place to insert at, not an element.
    EXPECT_VIMU_ERROR(r.list[1], 6013, nullptr);
    EXPECT_VIMU_ERROR(static_cast<const R&>(r).list[1], 6013, nullptr);
    EXPECT_VIMU_ERROR(r.list[-1], 6013, nullptr);
    EXPECT_VIMU_ERROR(r.list.xErase(1), 6013, nullptr);
    EXPECT_VIMU_ERROR(r.list.xSwap(0, 1), 6013, nullptr);
    EXPECT_VIMU_ERROR(r.list.xInsert(2), 6013, nullptr);
    r.list.xInsert(1);
    r.list.xInsert(0);
    EXPECT_EQ(r.list.xSize(), 3);
    EXPECT_EQ(r.list[1].xGet(), 1);
    r.list.xResize(1);
    EXPECT_EQ(r.list.xSize(), 1);
    r.list.xResize(-1);
    EXPECT_EQ(r.list.xSize(), 1);
}

} // namespace

// A load after a load gives every element as a new one would be: no value, lock or nested
// element of the earlier load shows through, and mandatory values are missed again.
TEST(XmlArray, ReloadCarriesNothingOver)
{
    struct Entry : Vimu::xmlStruct {
        Entry(Vimu::xmlContainer* parent, const String& name)
            : xmlStruct(parent, name), name(this, "name"), n(this, "n", 0), tags(this, "tags/t", false)
        {
        }
        Vimu::xmlString name;
        Vimu::xmlInt n;
        Vimu::xmlArray<Vimu::xmlString> tags;
    };
    struct R : Vimu::xmlRoot {
        R() : items(this, "items/item", false) {}
        Vimu::xmlArray<Entry> items;
    } r;
    r.xLoadFromString("<config><items>"
                      "<item Lock=\"1\"><name Lock=\"1\">a</name><n>5</n><tags><t>x</t><t>y</t></tags></item>"
                      "<item><name>b</name><n>6</n></item>"
                      "</items></config>");
    ASSERT_EQ(r.items.xSize(), 2);
    EXPECT_TRUE(r.items[0].xIsLocked());
    EXPECT_EQ(r.items[0].tags.xSize(), 2);

    r.xLoadFromString("<config><items><item><name>c</name></item><item><name>d</name><tags><t>z</t></tags></item>"
                      "<item><name>e</name></item></items></config>");
    ASSERT_EQ(r.items.xSize(), 3);
    const char* names[] = {"c", "d", "e"};
    for (int i = 0; i < 3; ++i) {
        const Entry& e = r.items[i];
        EXPECT_EQ(str(e.name.xGet()), names[i]);
        EXPECT_EQ(e.n.xGet(), 0) << i;
        EXPECT_FALSE(e.n.xIsDefined()) << i;
        EXPECT_FALSE(e.xIsLocked()) << i;
        EXPECT_FALSE(e.name.xIsLocked()) << i;
        EXPECT_EQ(e.tags.xSize(), i == 1 ? 1 : 0) << i;
    }

    EXPECT_VIMU_ERROR(r.xLoadFromString("<config><items><item><n>1</n></item></items></config>"), 6201, nullptr);
    EXPECT_EQ(r.items.xSize(), 0);
    r.xLoadFromString("<config><items><item><name>f</name></item></items></config>");
    ASSERT_EQ(r.items.xSize(), 1);
    EXPECT_EQ(str(r.items[0].name.xGet()), "f");
    EXPECT_EQ(str(r.xStoreToString()),
              kDecl + "<config>\n\t<items>\n\t\t<item>\n\t\t\t<name>f</name>\n\t\t</item>\n\t</items>\n</config>\n");
}
