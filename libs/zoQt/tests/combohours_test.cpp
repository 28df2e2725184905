// The hours editor: typed durations completed and refused, the list per format, values kept
// across format changes and exactly as code gave them.
#include "support/zotest.h"

#include "zocombohours.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QKeyEvent>
#include <QTest>

namespace {

QStringList items(const QComboBox& box)
{
    QStringList out;
    for (int i = 0; i < box.count(); ++i)
        out.append(box.itemText(i));
    return out;
}

class ComboHoursTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZoTest::app();
        box = std::make_unique<ZoComboHours>();
        box->formatHours(1, 8);
        box->show();
        box->setFocus();
    }

    QString text() const { return box->lineEdit()->text(); }

    std::unique_ptr<ZoComboHours> box;
};

TEST_F(ComboHoursTest, ListsPerFormat)
{
    QStringList list = items(*box);
    EXPECT_EQ(list.mid(0, 6), QStringList({"", "0 h", "15 min", "30 min", "1 h", "1 h 30 min"}));
    EXPECT_EQ(list.last(), "24 h");
    EXPECT_EQ(list.size(), 51);
    box->formatHours(3, 8);
    list = items(*box);
    EXPECT_EQ(list.mid(0, 5), QStringList({"", "0.00 d", "0.25 d", "0.50 d", "1.00 d"}));
    EXPECT_EQ(list.last(), "5.00 d");
}

TEST_F(ComboHoursTest, TypingCompletesAndRefuses)
{
    box->lineEdit()->clear();
    QTest::keyClicks(box.get(), "2");
    EXPECT_EQ(text(), "2");
    QTest::keyClick(box.get(), Qt::Key_Space);
    EXPECT_EQ(text(), "2 h ");
    QTest::keyClicks(box.get(), "30 ");
    EXPECT_EQ(text(), "2 h 30 min");
    QTest::keyClick(box.get(), Qt::Key_Space);
    EXPECT_EQ(text(), "2 h 30 min") << "a further space is refused";
    EXPECT_EQ(box->lineEdit()->cursorPosition(), 10);
    EXPECT_EQ(box->value(), 150);

    box->lineEdit()->clear();
    QTest::keyClicks(box.get(), "2 h x");
    EXPECT_EQ(text(), "2 h ") << "a letter after the unit";
    box->lineEdit()->clear();
    QTest::keyClicks(box.get(), ",");
    EXPECT_EQ(text(), "0 h ");
    box->lineEdit()->clear();
    QTest::keyClicks(box.get(), "1.");
    EXPECT_EQ(text(), "1 h ");

    // After Backspace the next edit is taken as typed.
    QTest::keyClick(box.get(), Qt::Key_Backspace);
    QTest::keyClick(box.get(), Qt::Key_Backspace);
    QTest::keyClick(box.get(), Qt::Key_Space);
    EXPECT_EQ(text(), "1 h ");

    box->lineEdit()->clear();
    QTest::keyClicks(box.get(), "2");
    QTest::keyClick(box.get(), Qt::Key_Tab);
    EXPECT_EQ(text(), "2 h ") << "Tab completes like a space";
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_TRUE(QApplication::sendEvent(box.get(), &tab)) << "every Tab is consumed: the focus stays";
    EXPECT_EQ(box->lineEdit()->cursorPosition(), 0) << "Ctrl+Tab goes to the start";

    box->lineEdit()->clear();
    EXPECT_TRUE(box->value().isNull());
}

TEST_F(ComboHoursTest, DaysFormat)
{
    box->formatHours(3, 8);
    box->lineEdit()->clear();
    QTest::keyClicks(box.get(), "1.5 ");
    EXPECT_EQ(text(), "1.5 d");
    EXPECT_EQ(box->value(), 720);
}

TEST_F(ComboHoursTest, ValuesAcrossFormatsAndFromCode)
{
    box->setValue(120);
    EXPECT_EQ(text(), "2 h");
    box->formatHours(3, 8);
    EXPECT_EQ(box->currentText(), "0.25 d");
    EXPECT_EQ(box->value(), 120);

    box->formatHours(1, 8);
    box->setValue(60);
    box->setValue(50);
    const QStringList list = items(*box);
    EXPECT_EQ(list.indexOf("50 min"), list.indexOf("30 min") + 1) << list.join("|").toStdString();
    EXPECT_EQ(box->currentText(), "50 min");

    // An untouched editor gives back exactly what it was given.
    box->formatHours(3, 8);
    box->setValue(90);
    EXPECT_EQ(text(), "0.19 d");
    EXPECT_EQ(box->value(), 90);
    box->lineEdit()->selectAll();
    QTest::keyClicks(box.get(), "0.19 ");
    EXPECT_EQ(text(), "0.19 d");
    EXPECT_EQ(box->value(), 91) << "typed by the user: what the text says";
}

} // namespace
