// The action-choice dialog: the stored choice decides whether it is shown at all.
#include "support/zotest.h"

#include "zodaction.h"
#include "zokeepers.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QRadioButton>

namespace {

class DActionTest : public ::testing::Test {
protected:
    void SetUp() override { ZoTest::useTheme("Dark"); }
};

TEST_F(DActionTest, StoredChoicesAnswerWithoutShowing)
{
    struct Case {
        int stored;
        int choice;
    } cases[] = {{0, 0}, {2, 2}, {5, 1}, {-1, 1}};
    for (const Case& c : cases) {
        ZoDAction dialog;
        EXPECT_EQ(dialog.run(c.stored), 1) << c.stored;
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.choice(), c.choice) << c.stored;
    }
}

TEST_F(DActionTest, AskingShowsTheDialog)
{
    ZoDAction dialog;
    dialog.setWindowTitle("Status");
    dialog.setText("Move the task?");
    dialog.setActionText("Move it");
    dialog.setThirdActionText("Leave it");
    const Ui::ZoDActionForm& form = dialog.actionForm();
    EXPECT_EQ(form.text->text(), "Move the task?");
    EXPECT_EQ(form.action->text(), "Move it");
    EXPECT_EQ(form.doNothing->text(), "Leave it");
    EXPECT_EQ(form.label->text(), "Perform in the future :");

    // Closed without accepting: 0, and still "always ask".
    ZoTest::onModal([&form](QWidget* modal) {
        EXPECT_TRUE(form.showDialog->isChecked());
        modal->close();
    });
    EXPECT_EQ(dialog.run(1), 0);
    EXPECT_EQ(dialog.choice(), 1);

    // OK with "do nothing" chosen.
    ZoTest::onModal([&form, &dialog](QWidget*) {
        form.doNothing->setChecked(true);
        dialog.form().ok->click();
    });
    EXPECT_EQ(dialog.run(1), 1);
    EXPECT_EQ(dialog.choice(), 2);
}

TEST_F(DActionTest, KeptWindowRestoresAndStores)
{
    struct Conf : Vimu::xmlStruct {
        Conf() : xmlStruct(nullptr, "conf"), window(this, "dialogAction") {}
        ZoConf::XmlWindow window;
    } conf;
    conf.window.storeRect(QRect(-1, -1, 400, 220));
    {
        ZoConf::Window<ZoDAction> dialog(&conf.window);
        ZoTest::onModal([](QWidget* modal) { modal->close(); });
        dialog.run(1);
        EXPECT_EQ(dialog.size(), QSize(400, 220));
        dialog.resize(420, 230);
    }
    EXPECT_EQ(conf.window.width.xGet(), 420);
    EXPECT_EQ(conf.window.height.xGet(), 230);
}

} // namespace
