// The configuration tree: declaration checks, locks, paths, equality, reset and
// assignment of records.
#include <vimu/xmlcfg.h>

#include "support/expecterror.h"

#include <gtest/gtest.h>

#include <string>

using Vimu::Error;
using Vimu::String;
using VimuTest::text;

namespace {

std::string str(const String& s) { return text(s); }

struct Pair : Vimu::xmlStruct {
    Pair(Vimu::xmlContainer* parent, const String& name) : xmlStruct(parent, name), x(this, "x", 1), y(this, "y", 2) {}
    Vimu::xmlInt x;
    Vimu::xmlInt y;
};

struct Conf : Vimu::xmlRoot {
    Conf() : a(this, "a", 0), pair(this, "pair"), tags(this, "tags/tag", false) {}
    Vimu::xmlInt a;
    Pair pair;
    Vimu::xmlArray<Vimu::xmlString> tags;
};

TEST(XmlTree, DeclarationChecks)
{
    struct Named : Vimu::xmlRoot {
        Named(const char* first, const char* second) : one(this, first, 0), two(this, second, 0) {}
        Vimu::xmlInt one;
        Vimu::xmlInt two;
    };
    EXPECT_VIMU_ERROR(Named("k", "k"), 6005, "XML node duplicated : k");
    EXPECT_VIMU_ERROR(Named("k", ""), 6005, "XML node has empty name");
    for (const char* bad : {"a<b", "a>b", "a&b", "a\"b", "a\tb", "a\nb", "a\rb"})
        EXPECT_VIMU_ERROR(Named("k", bad), 6005, nullptr);
    EXPECT_VIMU_ERROR(Named("k", "a&b"), 6005, "XML node contains special character : a&b");
    // Names are compared exactly; spaces and slashes are not the declaration's business.
    EXPECT_NO_THROW(Named("k", "K"));
    EXPECT_NO_THROW(Named("with space", "with/slash"));
    // The same key in two records is fine.
    EXPECT_NO_THROW(Conf());

    struct BadArray : Vimu::xmlRoot {
        BadArray() : items(this, "items", false) {}
        Vimu::xmlArray<Vimu::xmlInt> items;
    };
    EXPECT_VIMU_ERROR(BadArray(), 6005, "xmlArray name has no splitter '/' items");
}

TEST(XmlTree, FullPaths)
{
    Conf c;
    c.tags.xAppend().xSet("a");
    c.tags.xAppend();
    EXPECT_EQ(str(*c.pair.y.xFullXMLPath()), "/config/pair/y");
    EXPECT_EQ(str(*c.tags.xFullXMLPath()), "/config/tags");
    EXPECT_EQ(str(*c.tags[1].xFullXMLPath()), "/config/tags/tag[1]");
    // The element is mandatory until set; its error names its place.
    EXPECT_VIMU_ERROR(c.tags[1].xGet(), 6201, "Mandatory value absent /config/tags/tag[1]");
    c.xSetRootNodeName("other");
    EXPECT_EQ(str(*c.a.xFullXMLPath()), "/other/a");
}

TEST(XmlTree, LocksInheritAndSurviveReset)
{
    Conf c;
    EXPECT_FALSE(c.pair.x.xIsLocked());
    c.xLoadFromString("<config><a>3</a><pair Lock=\"1\"><x>5</x><y Lock=\"0\">6</y></pair></config>");
    // A lock binds the levels after the one that sets it, not that level's own values.
    EXPECT_EQ(c.pair.x.xGet(), 5);
    EXPECT_TRUE(c.pair.xIsLocked());
    EXPECT_TRUE(c.pair.x.xIsLocked());
    EXPECT_FALSE(c.pair.y.xIsLocked());

    c.xReset();
    EXPECT_EQ(c.pair.x.xGet(), 1);
    EXPECT_TRUE(c.pair.x.xIsLocked());

    // A locked record and its members are not written; the program may still set them.
    c.pair.x.xSet(7);
    c.pair.y.xSet(8);
    c.a.xSet(4);
    EXPECT_EQ(str(c.xStoreToString()),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config>\n\t<a>4</a>\n</config>\n");
}

TEST(XmlTree, EmptyRecordsAreWrittenOnlyWhenForced)
{
    struct Empty : Vimu::xmlStruct {
        using xmlStruct::xmlStruct;
    };
    struct R : Vimu::xmlRoot {
        R() : empty(this, "empty"), list(this, "list/e", false) {}
        Empty empty;
        Vimu::xmlArray<Empty> list;
    } r;
    r.list.xAppend();
    EXPECT_EQ(str(r.xStoreToString()),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config>\n\t<list>\n\t\t<e>\n\t\t</e>\n\t</list>\n</config>\n");
}

TEST(XmlTree, EqualityPairsChildrenByPosition)
{
    struct Other : Vimu::xmlRoot {
        Other() : b(this, "b", 0), p(this, "p"), t(this, "t/x", false) {}
        Vimu::xmlInt b;
        Pair p;
        Vimu::xmlArray<Vimu::xmlString> t;
    };
    Conf c;
    Other o;
    EXPECT_TRUE(c == o);
    o.p.y.xSet(3);
    EXPECT_TRUE(c != o);
    c.pair.y.xSet(3);
    EXPECT_TRUE(c == o);
    c.tags.xAppend().xSet("z");
    EXPECT_FALSE(c == o);
    o.t.xAppend().xSet("z");
    EXPECT_TRUE(c == o);
    // A structure never equals a value.
    EXPECT_FALSE(c.pair == c.a);
}

TEST(XmlTree, ResetRestoresDefaults)
{
    Conf c;
    c.a.xSet(9);
    c.tags.xAppend().xSet("t");
    c.xReset();
    EXPECT_EQ(c.a.xGet(), 0);
    EXPECT_FALSE(c.a.xIsDefined());
    EXPECT_EQ(c.tags.xSize(), 0);
}

TEST(XmlTree, RecordAssignmentCopiesValues)
{
    Conf a;
    a.a.xSet(4);
    a.pair.x.xSet(10);
    a.tags.xAppend().xSet("one");
    a.tags.xAppend().xSet("two");
    Conf b;
    b.tags.xAppend().xSet("old");
    b = a;
    EXPECT_TRUE(a == b);
    EXPECT_EQ(b.pair.x.xGet(), 10);
    ASSERT_EQ(b.tags.xSize(), 2);
    EXPECT_EQ(str(b.tags[1].xGet()), "two");
    // The copies belong to b.
    EXPECT_EQ(str(*b.tags[1].xFullXMLPath()), "/config/tags/tag[1]");
    a.tags[0].xSet("changed");
    EXPECT_EQ(str(b.tags[0].xGet()), "one");

    struct Smaller : Vimu::xmlStruct {
        Smaller() : xmlStruct(nullptr, "s"), only(this, "only", 0) {}
        Vimu::xmlInt only;
    } small;
    EXPECT_VIMU_ERROR(static_cast<Vimu::xmlStruct&>(small) = a.pair, 6005,
                      "xmlStruct::operator= : zChildNodes.size() != o.zChildNodes.size()");
    // A record outside any root belongs to no double root.
    EXPECT_FALSE(small.xIsDoubleRoot());
}

} // namespace
