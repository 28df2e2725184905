// Size texts at their thresholds, the plural rule, and the common prefix.
#include "zotexts.h"

#include <gtest/gtest.h>

namespace {

TEST(TextsTest, FileSizesSwitchUnitsAtOneThousand)
{
    const struct {
        double bytes;
        const char* text;
    } cases[] = {
        {0, "0.00 Kb"},
        {512, "0.50 Kb"},
        {1024000, "1000.00 Kb"},
        {1025024, "0.98 Mb"},
        {1048576000, "1000.00 Mb"},
        {1048576001, "0.98 Gb"},
        {5.5 * 1024 * 1024 * 1024, "5.50 Gb"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatFileSize(c.bytes), QString::fromLatin1(c.text)) << c.bytes;
}

TEST(TextsTest, PluralFormsByTheLastDigits)
{
    const QString plural = QStringLiteral("%1 tasks");
    const QString one = QStringLiteral("1 task");
    const QString few = QStringLiteral("%1 tasks (2-4)");
    const QString lastOne = QStringLiteral("%1 tasks (last 1)");
    const QString zero = QStringLiteral("no %1 tasks");
    const struct {
        unsigned count;
        const char* text;
    } cases[] = {
        {0, "no %1 tasks"},      {1, "1 task"},       {2, "2 tasks (2-4)"},     {5, "5 tasks"},
        {11, "11 tasks"},        {12, "12 tasks"},    {21, "21 tasks (last 1)"}, {22, "22 tasks (2-4)"},
        {25, "25 tasks"},        {101, "101 tasks (last 1)"}, {111, "111 tasks"}, {311, "311 tasks"},
        {1012, "1012 tasks"},    {1021, "1021 tasks (last 1)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pluralForm(c.count, plural, one, few, lastOne, zero), QString::fromLatin1(c.text)) << c.count;

    EXPECT_EQ(pluralFormNumber(0, plural, one, few, lastOne), QStringLiteral("0 tasks"));
    EXPECT_EQ(pluralFormNumber(3, plural, one, few, lastOne), QStringLiteral("3 tasks (2-4)"));
    // A form without a placeholder comes back as it is.
    EXPECT_EQ(pluralForm(1, plural, QStringLiteral("one task selected"), few, lastOne, zero),
              QStringLiteral("one task selected"));
}

TEST(TextsTest, CommonPrefixOfThreeOrMore)
{
    EXPECT_EQ(commonPrefix(QStringLiteral("/data/a.txt"), QStringLiteral("/data/b.txt")), QStringLiteral("/data/"));
    EXPECT_EQ(commonPrefix(QStringLiteral("ab"), QStringLiteral("ac")), QStringLiteral("ab"));
    EXPECT_EQ(commonPrefix(QStringLiteral("abcd"), QStringLiteral("abc")), QStringLiteral("abc"));
    EXPECT_EQ(commonPrefix(QStringLiteral("Abc"), QStringLiteral("abc")), QStringLiteral("Abc"));
    EXPECT_EQ(commonPrefix(QString(), QStringLiteral("abc")), QString());
}

} // namespace
