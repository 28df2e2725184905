// The colour button, the clickable label and the information icon.
#include "support/zotest.h"

#include "zosmallwidgets.h"
#include "zostylerecords.h"
#include "zovalues.h"

#include <vimu/xmlroot.h>
#include <vimu/xmlvalue.h>

#include <gtest/gtest.h>

#include <QColorDialog>
#include <QEnterEvent>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

namespace {

struct ColorRecord : Vimu::xmlRoot {
    ColorRecord() : rgba(this, "rgba", Vimu::String("")) {}
    Vimu::xmlString rgba;
};

} // namespace

TEST(ColorButtonTest, CancellingTheDialogReportsTheKeptColour)
{
    ZoTest::styleWithPages();
    ZoColorButton button;
    button.setColor(QColor(10, 20, 30));
    QSignalSpy activated(&button, &ZoColorButton::activated);
    ZoTest::onModal([](QWidget* dialog) { static_cast<QColorDialog*>(dialog)->reject(); },
                    [](QWidget* w) { return qobject_cast<QColorDialog*>(w) != nullptr; });
    button.changeColor();
    ASSERT_EQ(activated.size(), 1);
    EXPECT_EQ(activated.at(0).at(0).value<QColor>(), QColor(10, 20, 30));

    // A chosen colour is kept and shown.
    ZoTest::onModal(
        [](QWidget* dialog) {
            auto* d = static_cast<QColorDialog*>(dialog);
            d->setCurrentColor(QColor(200, 100, 50));
            d->accept();
        },
        [](QWidget* w) { return qobject_cast<QColorDialog*>(w) != nullptr; });
    button.changeColor();
    EXPECT_EQ(button.color(), QColor(200, 100, 50));
    EXPECT_EQ(button.icon().pixmap(button.iconSize()).toImage().pixelColor(5, 5), QColor(200, 100, 50));
}

TEST(ColorButtonTest, RecordTextsAndSteps)
{
    ZoTest::app();
    ColorRecord record;
    record.rgba.xSet(Vimu::String("#80FF0000"));
    ZoColorButton button;
    button.bindRecord(&record.rgba);
    EXPECT_EQ(button.color(), QColor(255, 0, 0, 128));
    button.storeToRecord();
    EXPECT_EQ(toQString(record.rgba.xGet()), QStringLiteral("#80ff0000"));

    // A text that names no colour leaves it.
    record.rgba.xSet(Vimu::String("cornflower-ish"));
    button.loadFromRecord();
    EXPECT_EQ(button.color(), QColor(255, 0, 0, 128));

    struct Case {
        QColor from;
        bool lighter;
        QColor to;
    } cases[] = {
        {QColor(255, 255, 255, 40), true, QColor(255, 255, 255, 255)},
        {QColor(0, 0, 0, 40), false, QColor(0, 0, 0, 255)},
        {QColor(254, 0, 10, 255), true, QColor(255, 1, 11, 255)},
        {QColor(255, 0, 10, 100), false, QColor(254, 0, 9, 255)},
    };
    for (const Case& c : cases) {
        button.setColor(c.from);
        c.lighter ? button.lighten() : button.darken();
        EXPECT_EQ(button.color(), c.to) << c.from.name(QColor::HexArgb).toStdString();
    }
    // Neither writes the record.
    EXPECT_EQ(toQString(record.rgba.xGet()), QStringLiteral("cornflower-ish"));
}

TEST(ColorButtonTest, ReadOnlyIgnoresClicksAndSpace)
{
    ZoTest::app();
    ZoColorButton button;
    button.readOnly = true;
    button.setColor(Qt::blue);
    QSignalSpy clicked(&button, &QAbstractButton::clicked);
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    QTest::keyClick(&button, Qt::Key_Space);
    EXPECT_EQ(clicked.size(), 0);
    EXPECT_EQ(button.color(), QColor(Qt::blue));
}

TEST(SmallWidgetsTest, LabelClicksForAnyButtonAndInfoShowsItsText)
{
    ZoTest::styleWithPages();
    ZoQLabel label;
    label.show();
    QSignalSpy clicked(&label, &ZoQLabel::clicked);
    QTest::mouseClick(&label, Qt::RightButton);
    QTest::mouseClick(&label, Qt::LeftButton);
    EXPECT_EQ(clicked.size(), 2);

    ZoQInfo info;
    info.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&info));
    EXPECT_FALSE(info.pixmap().isNull());
    const QPoint at(5, 5);
    QEnterEvent enter(at, at, info.mapToGlobal(at));
    QApplication::sendEvent(&info, &enter);
    EXPECT_FALSE(QToolTip::isVisible()) << "an empty text shows no tool tip";

    info.setInfo(QStringLiteral("What the tag is for"));
    QApplication::sendEvent(&info, &enter);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), QStringLiteral("What the tag is for"));
    QToolTip::hideText();
}
