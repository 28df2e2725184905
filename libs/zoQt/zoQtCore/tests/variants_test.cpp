// The bridges between Vimu::Variant and QVariant: every type both ways, typed nulls, the
// failures, and the list conversions.
#include "zovariants.h"

#include "zovalues.h"

#include <gtest/gtest.h>

#include <vimu/error.h>
#include <vimu/vimu.h>

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace {

using V = Vimu::Variant;

class VariantsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Vimu::init(); }
};

TEST_F(VariantsTest, ValuesCrossBothWays)
{
    const QDateTime stamp(QDate(2024, 3, 5), QTime(9, 7, 2));
    const QList<QVariant> values = {
        QVariant(true),
        QVariant(42),
        QVariant(qlonglong(1) << 40),
        QVariant(2.5),
        QVariant(QStringLiteral("Проект")),
        QVariant(QStringLiteral("")),
        QVariant(QStringList{QStringLiteral("a"), QStringLiteral("бв")}),
        QVariant(QByteArray("\x00\x01zz", 4)),
        QVariant(QDate(2024, 2, 29)),
        QVariant(QTime(10, 0, 0, 500)),
        QVariant(stamp),
    };
    for (const QVariant& value : values) {
        const QVariant back = variantToQVariant(variantFromQVariant(value));
        EXPECT_EQ(back.typeId(), value.typeId()) << value.typeName();
        EXPECT_EQ(back, value) << value.typeName();
        EXPECT_EQ(back.isNull(), value.isNull()) << value.typeName();
    }
}

TEST_F(VariantsTest, TypeCodesAndTheirQtCounterparts)
{
    EXPECT_EQ(variantFromQVariant(QVariant(7u)).type(), V::tpInt32);
    EXPECT_EQ(variantFromQVariant(QVariant(QChar(u'A'))).asInt32(), 65);
    EXPECT_EQ(variantFromQVariant(QVariant(qulonglong(9))).type(), V::tpInt64);
    EXPECT_EQ(variantToQVariant(V(1.5f)).typeId(), QMetaType::Double);
    EXPECT_EQ(variantFromQVariant(QVariant(QDateTime::fromSecsSinceEpoch(1000000000, Qt::UTC))).asTimeStamp().asTime_t(),
              1000000000);
    // A time stamp comes over as its local reading.
    const Vimu::TimeStamp stamp = Vimu::TimeStamp::fromTime_t(1700000000);
    EXPECT_EQ(variantToQVariant(V(stamp)).toDateTime().toSecsSinceEpoch(), 1700000000);
}

TEST_F(VariantsTest, NullsStayTypedNulls)
{
    const struct {
        V::Type code;
        QMetaType::Type meta;
    } types[] = {{V::tpBool, QMetaType::Bool},          {V::tpInt32, QMetaType::Int},
                 {V::tpInt64, QMetaType::LongLong},     {V::tpDouble, QMetaType::Double},
                 {V::tpString, QMetaType::QString},     {V::tpStringList, QMetaType::QStringList},
                 {V::tpByteArray, QMetaType::QByteArray}, {V::tpDate, QMetaType::QDate},
                 {V::tpTime, QMetaType::QTime},         {V::tpTimeStamp, QMetaType::QDateTime}};
    for (const auto& t : types) {
        const QVariant q = variantToQVariant(V(t.code));
        EXPECT_EQ(q.typeId(), t.meta) << t.code;
        EXPECT_TRUE(q.isNull()) << t.code;
        const V back = variantFromQVariant(q);
        EXPECT_EQ(back.type(), t.code);
        EXPECT_TRUE(back.isNull()) << t.code;
    }
    EXPECT_EQ(variantToQVariant(V(V::tpFloat)).typeId(), QMetaType::Double);
    EXPECT_FALSE(variantToQVariant(V()).isValid());
    EXPECT_EQ(variantFromQVariant(QVariant()).type(), V::tpNone);
    // Null texts and invalid dates inside valid variants are typed nulls as well.
    EXPECT_TRUE(variantFromQVariant(QVariant(QString())).isNull());
    EXPECT_TRUE(variantFromQVariant(QVariant(QByteArray())).isNull());
    EXPECT_EQ(variantFromQVariant(QVariant(QDate())).type(), V::tpDate);
    EXPECT_TRUE(variantFromQVariant(QVariant(QTime())).isNull());
    // An empty text is a text, not a null.
    EXPECT_FALSE(variantFromQVariant(QVariant(QStringLiteral(""))).isNull());
}

TEST_F(VariantsTest, TypesWithoutBridgeFail)
{
    try {
        variantFromQVariant(QVariant(QVariantMap{{QStringLiteral("a"), 1}}));
        FAIL() << "a map has no bridge";
    } catch (const Vimu::Error& e) {
        EXPECT_EQ(e.code(), 6008);
        EXPECT_EQ(toQString(e.msg()), QStringLiteral("Convert from 'Qvariant' failed"));
    }
}

TEST_F(VariantsTest, ListConversions)
{
    EXPECT_EQ(variantListToStringList({1, QStringLiteral("x"), 2.5}), (QStringList{"1", "x", "2.5"}));
    EXPECT_EQ(stringsFromVariantList({true}), (QStringList{"true"}));
    const QVariantList ints = stringListToVariantList({QStringLiteral("5"), QStringLiteral("x")}, QMetaType::Int);
    ASSERT_EQ(ints.size(), 2);
    EXPECT_EQ(ints.at(0), QVariant(5));
    EXPECT_EQ(ints.at(1).typeId(), QMetaType::Int);
    EXPECT_TRUE(ints.at(1).isNull());
    EXPECT_EQ(qStringsToVariantList({QStringLiteral("a")}), (QVariantList{QStringLiteral("a")}));

    const V::StringList texts = {Vimu::String("12"), Vimu::String("x"), Vimu::String("9000000000")};
    EXPECT_EQ(vimuStringsToVariantList(texts), (QVariantList{"12", "x", "9000000000"}));
    EXPECT_EQ(idsFromStrings(texts), (QList<qint64>{12, 0, 9000000000LL}));
    EXPECT_EQ(idsFromQStrings({QStringLiteral("-2"), QStringLiteral("")}), (QList<qint64>{-2, 0}));
    const QVariantList ids = vimuStringsToIdVariants(texts);
    EXPECT_EQ(ids.at(2).typeId(), QMetaType::LongLong);
    EXPECT_EQ(ids.at(2).toLongLong(), 9000000000LL);
}

TEST_F(VariantsTest, EqualityWithNulls)
{
    EXPECT_TRUE(variantsEqual(QVariant(), QVariant(QMetaType(QMetaType::Int))));
    EXPECT_FALSE(variantsEqual(QVariant(), QVariant(0)));
    EXPECT_TRUE(variantsEqual(QVariant(3), QVariant(3)));
    EXPECT_FALSE(variantsEqual(QVariant(3), QVariant(4)));
}

} // namespace
