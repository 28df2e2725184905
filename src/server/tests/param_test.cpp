// Parameters: their text forms, their values and the filling of put-off parameters.
#include "engine/param.h"

#include "support/catalogueenv.h"

#include <gtest/gtest.h>

namespace {

class ParamTest : public CatalogueTest {};

} // namespace

TEST_F(ParamTest, TextForms)
{
    ClusterValueList perCluster;
    perCluster.values << ClusterValue{1, Vimu::Variant("a")} << ClusterValue{2, Vimu::Variant("b")};
    struct Case {
        Param param;
        const char* text;
    };
    const Case cases[] = {
        {Param(), "NO_SET"},
        {Param::null(), "NULL"},
        {Param(Vimu::Variant(42)), "42"},
        {Param(Vimu::Variant(5000000000LL)), "5000000000"},
        {Param(Vimu::Variant("it's")), "it's"},
        {Param(Vimu::Variant(true)), "true"},
        {Param(stringList({"5", "7"})), "5,7"},
        {Param(Vimu::Variant(Vimu::Variant::ByteArray("\x01\x02\x03", 3))), "[3 bytes]"},
        {Param(Vimu::Variant(Vimu::Variant::tpInt32)), ""},
        {Param::procedure(800), "PROCEDURE 800"},
        {Param::putoff(), "PUTOFF"},
        {Param(perCluster), "1 : a, 2 : b"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(k.param.toString(), QString::fromUtf8(k.text)) << k.text;

    ParamList block;
    block << Param(Vimu::Variant(5)) << Param::null() << Param::putoff();
    EXPECT_EQ(ParamList::toString(block.params), QStringLiteral("5,NULL,PUTOFF"));
    EXPECT_EQ(ParamList::hiddenText(block.params), QStringLiteral("***,***,***"));
    EXPECT_EQ(ParamList::toString({}), QString());

    LogWatch log;
    EXPECT_EQ(Param(7, Vimu::Variant(1)).toString(), QString());
    EXPECT_TRUE(log.has("Param::toString() State does not exist."));
}

TEST_F(ParamTest, AppendingSetsTheBlockFlagsAndCopiesShareParameters)
{
    ParamList plain;
    plain << Param(Vimu::Variant(1)) << Param::null() << Param();
    EXPECT_FALSE(plain.hasPutoff);
    EXPECT_FALSE(plain.hasProcedure);

    ParamList mixed;
    mixed << Param::putoff() << Param::procedure(800);
    EXPECT_TRUE(mixed.hasPutoff);
    EXPECT_TRUE(mixed.hasProcedure);

    const ParamList copy = mixed;
    EXPECT_TRUE(copy.params.isSharedWith(mixed.params));
    EXPECT_TRUE(copy.hasPutoff && copy.hasProcedure);
}

TEST_F(ParamTest, ValuesGiveOnePerParameterAndNullForNull)
{
    ParamList block;
    block << Param(Vimu::Variant(3)) << Param(Param::Null, Vimu::Variant(9)) << Param::putoff();
    const QList<Vimu::Variant> values = ParamList::values(block.params);
    ASSERT_EQ(values.size(), 3);
    EXPECT_EQ(values[0].asInt32(), 3);
    EXPECT_TRUE(values[1].isNull());
    EXPECT_TRUE(values[2].isNull());
}

TEST_F(ParamTest, FillPutoff)
{
    ParamList block;
    block << Param::putoff() << Param(Vimu::Variant(1)) << Param::putoff();
    ParamList::fillPutoff(block, Vimu::Variant(77));
    EXPECT_FALSE(block.hasPutoff);
    EXPECT_EQ(ParamList::toString(block.params), QStringLiteral("77,1,77"));
    EXPECT_EQ(block.params[0].state, Param::Value);

    // A block that claims a put-off parameter but holds none keeps its claim and says so.
    LogWatch log;
    ParamList claims;
    claims << Param(Vimu::Variant(1));
    claims.hasPutoff = true;
    ParamList::fillPutoff(claims, Vimu::Variant(2));
    EXPECT_TRUE(claims.hasPutoff);
    EXPECT_EQ(ParamList::toString(claims.params), QStringLiteral("1"));
    EXPECT_TRUE(log.has("list params does not contain put off parameter."));
}
