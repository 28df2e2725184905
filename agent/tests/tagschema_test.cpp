// The tag schema: the built-in schema, a schema file with every list, the refusals of the
// build, and the lookups the other parts of the agent make.
#include "catalog/tagschema.h"

#include "config/durnaconfig.h"

#include "support/agenttest.h"

#include <vimu/xmlarray.h>

using Durnavel::TagSchema;
using Vimu::String;

using AgentTest::text;

namespace {

class TagSchemaTest : public AgentTest::Fixture {
protected:
    Vimu::Path schemaFile(const std::string& body)
    {
        write("tagSchema.xml", "<tags>" + body + "</tags>");
        return path("tagSchema.xml");
    }

    Durnavel::xDurnaConfig conf{true, String("durnavel")};
};

TEST_F(TagSchemaTest, BuiltInSchemaWithoutAFile)
{
    for (const Vimu::Path& missing : {path("none.xml"), dir().path()}) {
        TagSchema schema(missing, conf);
        ASSERT_EQ(schema.tags().size(), 2u);
        EXPECT_EQ(text(schema.findTag(1)->name), "mtm");
        EXPECT_EQ(schema.findTag(1)->type, TagSchema::tagInt);
        EXPECT_EQ(text(schema.findTag(2)->name), "meta");
        EXPECT_EQ(schema.findTag(2)->type, TagSchema::tagStr);
        EXPECT_EQ(schema.mtmTagId, 1);
        EXPECT_EQ(schema.metaTagId, 2);
        EXPECT_EQ(schema.enumListTable()->size(), 0);

        Vimu::TableRef list = schema.tagListTable();
        ASSERT_EQ(list->size(), 2);
        EXPECT_EQ(list->columns().size(), 4u);
        EXPECT_EQ(text(list->columns()[1]), "datatype");
        EXPECT_EQ(list[0][0].asInt64(), 1);
        EXPECT_EQ(list[0][1].asInt64(), 0);
        EXPECT_EQ(text(list[0][2].asString()), "mtm");
        EXPECT_EQ(list[1][1].asInt64(), 3);
        EXPECT_EQ(list[1][3].asInt64(), 0);
    }
}

TEST_F(TagSchemaTest, FileWithEveryList)
{
    conf.mosaic.tagFileProperty.xAppend().xSet(40);
    conf.media.seqFileExtensions.xAppend().xSet(String("ExR"));
    conf.media.seqFileExtensions.xAppend().xSet(String("dpx"));
    const TagSchema schema(schemaFile("<int><tag><id>1</id><name>mtm</name></tag>"
                                      "<tag><id>3</id><name>MTM</name><subtype>7</subtype></tag></int>"
                                      "<float><tag><id>4</id><name>rate</name></tag></float>"
                                      "<str><tag><id>2</id><name>meta</name></tag></str>"
                                      "<timeStamp><tag><id>5</id><name>due</name></tag></timeStamp>"
                                      "<enum><tag><id>9</id><name>state</name><inheritable>true</inheritable>"
                                      "<enums><entry><id>70</id><value>Approved</value></entry>"
                                      "<entry><id>71</id><value>Rejected</value></entry></enums></tag></enum>"
                                      "<other><tag><id>8</id><name>ignored</name></tag></other>"),
                           conf);
    EXPECT_EQ(schema.tags().size(), 6u);
    EXPECT_EQ(schema.findTag(3)->type, TagSchema::tagInt);
    EXPECT_EQ(schema.findTag(3)->subtype, 7);
    EXPECT_EQ(schema.findTag(4)->type, TagSchema::tagFloat);
    EXPECT_EQ(schema.findTag(5)->type, TagSchema::tagTimeStamp);
    EXPECT_EQ(schema.findTag(9)->type, TagSchema::tagEnum);
    EXPECT_TRUE(schema.findTag(9)->inheritable);
    EXPECT_FALSE(schema.findTag(4)->inheritable);
    EXPECT_EQ(schema.findTag(8), nullptr);
    // "MTM" is an ordinary tag.
    EXPECT_EQ(schema.mtmTagId, 1);

    const Durnavel::EnumInfo* approved = schema.findEnum(70);
    ASSERT_NE(approved, nullptr);
    EXPECT_EQ(text(approved->value), "Approved");
    EXPECT_EQ(approved->tag, schema.findTag(9));
    EXPECT_EQ(schema.findEnum(9), nullptr);
    Vimu::TableRef enums = schema.enumListTable();
    ASSERT_EQ(enums->size(), 2);
    EXPECT_EQ(enums[1][0].asInt64(), 71);
    EXPECT_EQ(enums[1][1].type(), Vimu::Variant::tpInt32);
    EXPECT_EQ(enums[1][1].asInt32(), 9);
    EXPECT_EQ(text(enums[1][2].asString()), "Rejected");

    EXPECT_TRUE(schema.isFileProperty(1));
    EXPECT_TRUE(schema.isFileProperty(2));
    EXPECT_TRUE(schema.isFileProperty(40));
    EXPECT_FALSE(schema.isFileProperty(9));
    EXPECT_TRUE(schema.isSequenceExtension(String("exr")));
    EXPECT_TRUE(schema.isSequenceExtension(String("EXR")));
    EXPECT_TRUE(schema.isSequenceExtension(String("DpX")));
    EXPECT_FALSE(schema.isSequenceExtension(String("mov")));
}

TEST_F(TagSchemaTest, SchemaWithoutTheAgentsOwnTags)
{
    const TagSchema schema(schemaFile("<int><tag><id>3</id><name>size</name></tag></int>"), conf);
    EXPECT_EQ(schema.mtmTagId, 0);
    EXPECT_EQ(schema.metaTagId, 0);
    EXPECT_TRUE(schema.isFileProperty(0));
    EXPECT_FALSE(schema.isFileProperty(3));
    // No extension is configured: no file forms a sequence.
    EXPECT_FALSE(schema.isSequenceExtension(String("exr")));
}

TEST_F(TagSchemaTest, RefusedSchemas)
{
    struct Case {
        const char* body;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {"<int><tag><id>3</id><name>a</name></tag></int><str><tag><id>3</id><name>b</name></tag></str>", 6005,
         "tag schema id 3 duplicated for tag b"},
        {"<int><tag><id>3</id><name>a</name></tag></int><enum><tag><id>3</id><name>e</name></tag></enum>", 6005,
         "tag schema id 3 is duplicated for tag e"},
        {"<enum><tag><id>3</id><name>e</name><enums><entry><id>5</id><value>x</value></entry></enums></tag>"
         "<tag><id>4</id><name>f</name><enums><entry><id>5</id><value>y</value></entry></enums></tag></enum>",
         6005, "enum id 5 is duplicated. (Value y)"},
        {"<enum><tag><id>3</id><name>e</name><enums><entry><id>5</id><value>x</value></entry>"
         "<entry><id>5</id><value>z</value></entry></enums></tag></enum>",
         6005, "enum id 5 is duplicated. (Value z)"},
        {"<float><tag><id>3</id><name>mtm</name></tag></float>", 6005, "tag <mtm> must be <int>"},
        {"<int><tag><id>3</id><name>meta</name></tag></int>", 6005, "tag <meta> must be <str>"},
        {"<int><tag><name>a</name></tag></int>", 6201, nullptr},
        {"<enum><tag><id>3</id><name>e</name><enums><entry><id>5</id></entry></enums></tag></enum>", 6201, nullptr},
        {"<int><tag><id>x3</id><name>a</name></tag></int>", 6203, nullptr},
    };
    for (const Case& c : cases) {
        const Vimu::Error e = VimuTest::thrown([&] { TagSchema schema(schemaFile(c.body), conf); });
        EXPECT_EQ(e.code(), c.code) << c.body << ": " << text(e.msg());
        if (c.message) {
            EXPECT_EQ(text(e.msg()), c.message) << c.body;
        }
    }
    write("broken.xml", "<tags><int>");
    EXPECT_NE(VimuTest::thrown([&] { TagSchema schema(path("broken.xml"), conf); }).code(), -1);
}

} // namespace
