// Combo boxes and the combo item functions.
#include "support/zotest.h"

#include "zocombobox.h"
#include "zostylesettings.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

namespace {

QStringList items(const QComboBox& box)
{
    QStringList out;
    for (int i = 0; i < box.count(); ++i)
        out.append(box.itemText(i));
    return out;
}

class ComboBoxTest : public ::testing::Test {
protected:
    void SetUp() override { ZoTest::useTheme("Dark"); }
};

TEST_F(ComboBoxTest, CurrentDataMovesSilently)
{
    ZoQComboBox box;
    box.addItems({"a", "b", "c"});
    box.setCurrentIndex(1);
    QSignalSpy index(&box, SIGNAL(currentIndexChanged(int)));
    EXPECT_EQ(setComboCurrentData(&box, "c", QComboBox::InsertAtTop), 0);
    EXPECT_EQ(items(box), QStringList({"c", "a", "b"}));
    EXPECT_EQ(box.currentIndex(), 0);
    EXPECT_EQ(setComboCurrentData(&box, "b", QComboBox::InsertAtBottom), 2) << "already last: only selected";
    EXPECT_EQ(items(box), QStringList({"c", "a", "b"}));
    EXPECT_EQ(setComboCurrentData(&box, "a", QComboBox::InsertAtBottom), 2);
    EXPECT_EQ(items(box), QStringList({"c", "b", "a"}));
    EXPECT_EQ(setComboCurrentData(&box, "z", QComboBox::NoInsert), -1);
    EXPECT_EQ(index.count(), 0) << "no index signal";

    ZoQComboBox empty;
    EXPECT_EQ(setComboCurrentData(&empty, "x", QComboBox::InsertAtBottom), -1);
    EXPECT_EQ(empty.count(), 0);
}

TEST_F(ComboBoxTest, EnsureItemsInOrder)
{
    QComboBox numbers;
    numbers.addItems({"10", "20", "30"});
    EXPECT_EQ(ensureComboItem(&numbers, 15), 1);
    EXPECT_EQ(ensureComboItem(&numbers, 20), 2);
    EXPECT_EQ(ensureComboItem(&numbers, 40), 4);
    EXPECT_EQ(ensureComboItem(&numbers, 2.5), 0);
    EXPECT_EQ(items(numbers), QStringList({"2.5", "10", "15", "20", "30", "40"}));

    QComboBox texts;
    texts.addItems({"", "beta", "delta"});
    EXPECT_EQ(insertComboItemSorted(&texts, "gamma"), 3);
    EXPECT_EQ(ensureComboItem(&texts, "alpha"), 1) << "the empty item stays first";
    EXPECT_EQ(ensureComboItem(&texts, "Beta"), 1) << "case-sensitive order";
}

TEST_F(ComboBoxTest, SelectDataAndSilentIndex)
{
    QComboBox box;
    box.addItem("one", 1);
    box.addItem("two", 2);
    QSignalSpy index(&box, SIGNAL(currentIndexChanged(int)));
    EXPECT_FALSE(selectComboData(&box, 0, 2));
    EXPECT_EQ(box.currentIndex(), 1);
    setComboIndexSilently(&box, 0);
    EXPECT_EQ(box.currentIndex(), 0);
    EXPECT_EQ(index.count(), 0);
}

TEST_F(ComboBoxTest, StyleHookAndTypingLanguage)
{
    ZoQComboBox box;
    EXPECT_EQ(box.insertPolicy(), QComboBox::NoInsert);
    EXPECT_EQ(box.sizeAdjustPolicy(), QComboBox::AdjustToMinimumContentsLengthWithIcon);
    EXPECT_EQ(box.view()->textElideMode(), Qt::ElideRight);
    styleSettings()->alternatingRowColors = true;
    styleSettings()->font = QFont("Roboto", 13);
    setComboEditable(&box, true);
    styleSettings()->notifyStyleWidgets();
    EXPECT_TRUE(box.view()->alternatingRowColors());
    EXPECT_EQ(box.font().pointSize(), 13);
    EXPECT_EQ(box.lineEdit()->font().pointSize(), 13);
    styleSettings()->alternatingRowColors = false;
    styleSettings()->notifyStyleWidgets();
    EXPECT_FALSE(box.view()->alternatingRowColors());

    ZoQLineEdit edit;
    edit.setText("from code");
    EXPECT_TRUE(edit.typingLanguage.isEmpty());
    EXPECT_TRUE(box.typingLanguage.isEmpty());
    ZoTest::useTheme("Light");  // back to the theme's own font
}

} // namespace
