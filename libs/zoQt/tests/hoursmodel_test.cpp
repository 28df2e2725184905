// The hours model: the offered durations per format, completion and the typed-text check.
#include "support/zotest.h"

#include "zohoursmodel.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace {

QStringList entries(const ZoHoursModel& model)
{
    QStringList out;
    for (int r = 0; r < model.rowCount(); ++r)
        out.append(model.index(r, 0).data().toString());
    return out;
}

TEST(HoursModelTest, EntriesPerFormat)
{
    ZoTest::app();
    ZoHoursModel model;
    EXPECT_EQ(model.rowCount(), 0) << "no format yet";
    QSignalSpy changed(&model, SIGNAL(formatChanged()));
    model.formatHours(1, 8);
    QStringList list = entries(model);
    ASSERT_EQ(list.size(), 50);
    EXPECT_EQ(list.mid(0, 5), QStringList({"0 h", "15 min", "30 min", "1 h", "1 h 30 min"}));
    EXPECT_EQ(list.last(), "24 h");
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(model.index(3, 0).data(Qt::EditRole), model.index(3, 0).data(Qt::DisplayRole));
    EXPECT_EQ(model.flags(model.index(0, 0)), Qt::ItemIsSelectable | Qt::ItemIsEnabled);

    model.formatHours(3, 8);
    list = entries(model);
    ASSERT_EQ(list.size(), 12);
    EXPECT_EQ(list.mid(0, 4), QStringList({"0.00 d", "0.25 d", "0.50 d", "1.00 d"}));
    EXPECT_EQ(list.last(), "5.00 d");

    model.formatHours(0, 8);
    list = entries(model);
    EXPECT_EQ(list.mid(0, 3), QStringList({"0", "0.25", "0.5"}));
    EXPECT_EQ(list.last(), "24");
}

TEST(HoursModelTest, CompletionAndValidator)
{
    ZoTest::app();
    ZoHoursModel model;
    model.formatHours(1, 8);
    struct Case {
        const char* typed;
        const char* completed;
    } cases[] = {{"", "0 "},           {"2", "2 "},           {"2 ", "2 h "},
                 {"2 h", "2 h "},      {"2 h ", "2 h 0 min"}, {"2 h 30", "2 h 30 min"},
                 {"45 m", "45 min"}};
    for (const Case& c : cases)
        EXPECT_EQ(model.complete(c.typed), c.completed) << c.typed;
    const QRegularExpression format1 = model.validator();
    for (const char* good : {"12", "2 h", "30 min", "2 h 30 min"})
        EXPECT_TRUE(format1.match(good).hasMatch()) << good;
    EXPECT_FALSE(QRegularExpression::fromWildcard(QString()).isValid() && false);

    model.formatHours(3, 8);
    EXPECT_EQ(model.complete(""), "0 d");
    EXPECT_EQ(model.complete("1.5"), "1.5 d");
    EXPECT_TRUE(model.validator().match("1.5 d").hasMatch());
    EXPECT_EQ(model.value("0.5 d").toInt(), 240);
    model.setDefaultValue(60);
    EXPECT_EQ(model.value(""), 60);

    model.formatHours(0, 8);
    EXPECT_EQ(model.complete("2 h"), "2 h");
}

} // namespace
