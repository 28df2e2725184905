// The popup button and the date, time and range editors; the popups stay on the screens
// the platform is given (two screens side by side).
#include "support/zotest.h"

#include "zobuttonpopup.h"
#include "zodatetime.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListView>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

namespace {

class DateTimeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ZoTest::useScreens(R"({"screens": [
            {"name": "A", "x": 0, "y": 0, "width": 1000, "height": 700, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
            {"name": "B", "x": 1000, "y": 0, "width": 800, "height": 600, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
        ZoTest::app();
    }
};

TEST_F(DateTimeTest, PopupStaysOnScreenAndTogglesTheButton)
{
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    ZoButtonPopup button;
    QSignalSpy opened(&button, SIGNAL(opened()));
    bool visibleAtOpen = true;
    QObject::connect(&button, &ZoButtonPopup::opened, [&] { visibleAtOpen = button.popup()->isVisible(); });
    EXPECT_TRUE(button.isCheckable());

    button.popup()->placeAt(QPoint(50, 100));
    EXPECT_EQ(button.popup()->geometry(), QRect(0, 100, 200, 300)) << "moved right to the left edge";
    button.popup()->placeAt(QPoint(1700, 500));
    EXPECT_EQ(button.popup()->geometry(), QRect(1500, 200, 200, 300)) << "moved up at the second screen's bottom";
    button.popup()->placeAt(QPoint(900, 650));
    EXPECT_EQ(button.popup()->geometry().top(), 350);

    button.show();
    button.click();
    EXPECT_EQ(opened.count(), 1);
    EXPECT_FALSE(visibleAtOpen) << "opened() before the popup shows";
    EXPECT_TRUE(button.popup()->isVisible());
    button.hidePopup();
    EXPECT_FALSE(button.isChecked()) << "closing the popup unchecks the button";

    ZoButtonPopup delayed;
    delayed.setDelay(500);
    EXPECT_FALSE(delayed.isCheckable());
    QSignalSpy next(&delayed, SIGNAL(next()));
    delayed.show();
    delayed.click();
    EXPECT_EQ(next.count(), 1);
    EXPECT_FALSE(delayed.popup()->isVisible());
}

TEST_F(DateTimeTest, DisplayFormatsSplitAtTheHour)
{
    ZoDateTimeEdit edit;
    struct Case {
        const char* format;
        const char* date;
        const char* time;
        bool dateShown;
        bool timeShown;
    } cases[] = {{"dd.MM.yyyy hh:mm", "dd.MM.yyyy ", "hh:mm", true, true},
                 {"dd MMM yy", "dd MMM yy", nullptr, true, false},
                 {"HH:mm", "HH:mm", nullptr, true, false},
                 {"hh:mm", nullptr, "hh:mm", false, true}};
    for (const Case& c : cases) {
        edit.setDisplayFormat(c.format);
        EXPECT_EQ(edit.displayFormat(), c.format);
        if (c.date)
            EXPECT_EQ(edit.form().date->displayFormat(), c.date) << c.format;
        if (c.time)
            EXPECT_EQ(edit.form().time->displayFormat(), c.time) << c.format;
        EXPECT_EQ(!edit.form().date->isHidden(), c.dateShown) << c.format;
        EXPECT_EQ(!edit.form().time->isHidden(), c.timeShown) << c.format;
    }
    edit.setDisplayFormat("dd MMM yy");
    EXPECT_EQ(edit.dateTime().time(), QTime(0, 0));
}

TEST_F(DateTimeTest, EditorEmitsOncePerRealChange)
{
    ZoDateTimeEdit edit;
    edit.setDisplayFormat("dd.MM.yyyy hh:mm");
    QSignalSpy changed(&edit, SIGNAL(dateTimeChanged(QDateTime)));
    const QDateTime start(QDate(2024, 3, 4), QTime(10, 15));
    edit.setDateTime(start);
    emit edit.form().date->editingFinished();
    EXPECT_EQ(changed.count(), 0) << "set from code, committed unchanged";

    // The time list: 10:15 gets a row between 10:00 and 10:30, found again next time.
    ZoPopupTime* time = edit.form().time;
    QAbstractItemModel* list = time->list()->model();
    ASSERT_EQ(list->rowCount(), 49);
    EXPECT_EQ(list->index(21, 0).data(Qt::UserRole), 36900);
    EXPECT_EQ(time->list()->currentIndex().row(), 21);
    time->button()->showPopup();
    EXPECT_EQ(list->rowCount(), 49);
    const QModelIndex half = list->index(30, 0);  // 14:30, one row on for 10:15
    ASSERT_EQ(half.data(Qt::UserRole), 52200);
    QMetaObject::invokeMethod(time, "setTime", Qt::DirectConnection, Q_ARG(QModelIndex, half));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(edit.dateTime().time(), QTime(14, 30));
    time->button()->hidePopup();

    ZoPopupTime late;
    late.setTime(QTime(23, 45));
    EXPECT_EQ(late.list()->model()->rowCount(), 48);
    EXPECT_EQ(late.list()->currentIndex().data(Qt::UserRole), 23 * 3600 + 1800);
}

TEST_F(DateTimeTest, RangeKeepsItsSpanAndSpeaksWhenEditingEnds)
{
    ZoWDateRange range;
    EXPECT_NEAR(range.from().secsTo(range.to()), 86400, 2) << "yesterday at this time to now";
    QSignalSpy changed(&range, SIGNAL(changedRange(QDateTime, QDateTime)));
    const QDateTime start(QDate(2024, 1, 10), QTime(9, 0));
    range.form().start->setDateTime(start);
    range.form().end->setDateTime(start.addSecs(3600));
    EXPECT_EQ(range.to(), start.addDays(1)) << "snapped to start + 1 day";
    EXPECT_EQ(changed.count(), 0);
    emit range.form().end->editingFinished();
    EXPECT_EQ(changed.count(), 1);
    emit range.form().end->editingFinished();
    EXPECT_EQ(changed.count(), 1) << "nothing new";

    range.setMinimumRange(1, 1);
    range.form().end->setDateTime(start);
    EXPECT_EQ(range.to(), start.addSecs(60));
    range.changeRange(QDate(2024, 2, 1), QDate(2024, 2, 5));
    EXPECT_EQ(changed.count(), 1) << "from code: silent";

    const qsizetype mark = ZoTest::logMark();
    range.setMinimumRange(7, 1);
    EXPECT_TRUE(ZoTest::logLinesSince(mark).contains("Do not format date time"));
}

TEST_F(DateTimeTest, FitFontSize)
{
    QFont font("Roboto", 12);
    EXPECT_EQ(fitFontSize(font, "ab", 500), 12);
    EXPECT_EQ(fitFontSize(font, QString(400, 'W'), 50), 5);
    QFont tiny("Roboto", 4);
    EXPECT_EQ(fitFontSize(tiny, QString(400, 'W'), 50), 4);
}

} // namespace
