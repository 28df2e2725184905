// The standard dialog: its modal loop and result codes, with the signals of each way out, its
// buttons and check boxes, and the file dialogs.
#include "support/zotest.h"

#include "zoapplication.h"
#include "zodialog.h"
#include "zotoolbar.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <qpa/qwindowsysteminterface.h>

namespace {

// A dialog whose ok() accepts while it may.
class Dialog : public ZoQDialog {
public:
    using ZoQDialog::ZoQDialog;
    bool mayClose = true;
    int shows = 0;
    int oks = 0;

protected:
    void onShow() override { ++shows; }
    void ok() override
    {
        ++oks;
        if (mayClose)
            accept();
    }
};

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override { ZoTest::useTheme("Dark"); }

    // exec() with `act` run on the open dialog; the result and the signals seen.
    struct Outcome {
        int result = -1;
        QList<int> finished;
        int accepted = 0;
        int rejected = 0;
    };
    static Outcome run(Dialog& dialog, const std::function<void(QWidget*)>& act)
    {
        Outcome outcome;
        QObject::connect(&dialog, &ZoQDialog::finished, [&outcome](int r) { outcome.finished.append(r); });
        QObject::connect(&dialog, &ZoQDialog::accepted, [&outcome] { ++outcome.accepted; });
        QObject::connect(&dialog, &ZoQDialog::rejected, [&outcome] { ++outcome.rejected; });
        ZoTest::onModal(act);
        outcome.result = dialog.exec();
        return outcome;
    }
    static void press(QWidget* modal, const QKeySequence& key)
    {
        modal->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(modal));
        QTest::keySequence(modal, key);
    }
};

TEST_F(DialogTest, OkAcceptsWithOne)
{
    Dialog dialog(nullptr);
    const Outcome out = run(dialog, [&dialog](QWidget* modal) {
        EXPECT_EQ(modal, &dialog);
        EXPECT_EQ(modal->windowModality(), Qt::ApplicationModal);
        dialog.form().ok->click();
    });
    EXPECT_EQ(out.result, 1);
    EXPECT_EQ(out.accepted, 1);
    EXPECT_EQ(out.rejected, 0);
    EXPECT_EQ(out.finished, QList<int>({1}));
    EXPECT_EQ(dialog.shows, 1);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.windowModality(), Qt::NonModal);
    EXPECT_EQ(dialog.result(), 0) << "exec resets the result";
}

TEST_F(DialogTest, AdvancedGivesTwo)
{
    Dialog direct(nullptr);
    direct.setAdvancedButton("More", QKeySequence(), false);
    EXPECT_TRUE(direct.form().advanced->isVisibleTo(&direct));
    Outcome out = run(direct, [&direct](QWidget*) { direct.form().advanced->click(); });
    EXPECT_EQ(out.result, 2);
    EXPECT_EQ(direct.oks, 0) << "without going through ok()";
    EXPECT_EQ(out.finished, QList<int>({2}));
    EXPECT_EQ(out.accepted, 1);

    Dialog viaOk(nullptr);
    viaOk.setAdvancedButton("More", QKeySequence("Ctrl+M"), true);
    EXPECT_EQ(viaOk.form().advanced->toolTip(), QKeySequence("Ctrl+M").toString(QKeySequence::NativeText));
    out = run(viaOk, [&viaOk](QWidget*) { viaOk.form().advanced->click(); });
    EXPECT_EQ(viaOk.oks, 1);
    EXPECT_EQ(out.result, 2) << "accept() keeps the advanced code";
    EXPECT_EQ(out.finished, QList<int>({2}));
}

TEST_F(DialogTest, CancelShiftEscapeAndTheTitleBarGiveZero)
{
    const std::function<void(Dialog&, QWidget*)> ways[] = {
        [](Dialog& d, QWidget*) { d.form().cancel->click(); },
        [](Dialog&, QWidget* modal) { press(modal, QKeySequence(Qt::SHIFT | Qt::Key_Escape)); },
        [](Dialog&, QWidget* modal) {
            QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(
                modal->windowHandle());
        },
    };
    int way = 0;
    for (const auto& close : ways) {
        Dialog dialog(nullptr);
        const Outcome out = run(dialog, [&dialog, &close](QWidget* modal) { close(dialog, modal); });
        EXPECT_EQ(out.result, 0) << "way " << way;
        EXPECT_EQ(out.rejected, 1) << "way " << way;
        EXPECT_EQ(out.accepted, 0) << "way " << way;
        EXPECT_EQ(out.finished, QList<int>({0})) << "way " << way;
        EXPECT_FALSE(dialog.isVisible());
        ++way;
    }
}

TEST_F(DialogTest, PlainEscapeDoesNotClose)
{
    Dialog dialog(nullptr);
    const Outcome out = run(dialog, [&dialog](QWidget* modal) {
        press(modal, QKeySequence(Qt::Key_Escape));
        QTest::qWait(150);
        EXPECT_TRUE(dialog.isVisible());
        // Return is OK, through the derived check.
        dialog.mayClose = false;
        press(modal, QKeySequence(Qt::Key_Return));
        QTest::qWait(150);
        EXPECT_TRUE(dialog.isVisible());
        dialog.mayClose = true;
        press(modal, QKeySequence(Qt::Key_Return));
    });
    EXPECT_EQ(out.result, 1);
    EXPECT_EQ(dialog.oks, 2);
}

TEST_F(DialogTest, ModelessDialogTellsByItsSignals)
{
    Dialog dialog(nullptr);
    QSignalSpy finished(&dialog, &ZoQDialog::finished);
    dialog.show();
    dialog.accept();
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), 1);
    EXPECT_EQ(dialog.result(), 0) << "hiding a modeless dialog resets its result";

    // reject() leaves the window open; done() only signals.
    dialog.show();
    dialog.reject();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(finished.last().at(0).toInt(), 0);
    QSignalSpy accepted(&dialog, &ZoQDialog::accepted);
    QMetaObject::invokeMethod(&dialog, "done", Q_ARG(int, 2));
    EXPECT_EQ(accepted.count(), 1);
    EXPECT_EQ(finished.last().at(0).toInt(), 2);
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(DialogTest, ButtonsAndChecks)
{
    Dialog dialog(nullptr);
    const Ui::ZoQDialogForm& form = dialog.form();
    EXPECT_EQ(dialog.windowFlags() & (Qt::Dialog | Qt::WindowCloseButtonHint), Qt::Dialog | Qt::WindowCloseButtonHint);
    EXPECT_EQ(form.ok->text(), "Ok");
    EXPECT_EQ(form.cancel->text(), "Cancel");
    EXPECT_EQ(form.ok->shortcut(), QKeySequence(Qt::Key_Return));
    EXPECT_EQ(form.cancel->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_Escape));
    EXPECT_EQ(form.cancel->toolTip(), QKeySequence(Qt::SHIFT | Qt::Key_Escape).toString(QKeySequence::NativeText));
    for (QWidget* hidden : std::initializer_list<QWidget*>{form.advanced, form.apply, form.revert, form.toolBtn, form.help})
        EXPECT_TRUE(hidden->isHidden()) << hidden->objectName().toStdString();
    EXPECT_EQ(form.apply->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_Return));
    EXPECT_EQ(form.revert->shortcut(), QKeySequence(QKeySequence::Undo));
    EXPECT_EQ(form.help->text(), "Help");

    dialog.setButtonTexts("Save", QString());
    EXPECT_EQ(form.ok->text(), "Save");
    EXPECT_EQ(form.cancel->text(), "Cancel");
    EXPECT_EQ(form.ok->shortcut(), QKeySequence(Qt::Key_Return)) << "the key stays whatever the text";

    QSignalSpy applied(&dialog, &ZoQDialog::applied);
    dialog.showApplyButton();
    form.apply->click();
    EXPECT_EQ(applied.count(), 1);

    dialog.setEnabledAll(false);
    EXPECT_FALSE(form.ok->isEnabled());
    dialog.hideOkButton(true);
    EXPECT_TRUE(form.ok->shortcut().isEmpty());
    EXPECT_TRUE(form.ok->isHidden());

    dialog.setToolButton("Pin", ":/style/wh_pin.png");
    EXPECT_FALSE(form.toolBtn->isHidden());
    EXPECT_EQ(form.toolBtn->toolTip(), "Pin");
    dialog.setToolButtonChecked(true);
    EXPECT_TRUE(dialog.isToolButtonChecked());

    dialog.addCheckBox("all", "All", "Everything", true);
    dialog.addCheckBox("none", "None", QString(), false);
    EXPECT_TRUE(dialog.isChecked("all"));
    EXPECT_FALSE(dialog.isChecked("none"));
    EXPECT_FALSE(dialog.isChecked("missing"));
    dialog.setChecked("missing", true);
    dialog.setChecked("none", true);
    EXPECT_TRUE(dialog.isChecked("none"));
}

TEST_F(DialogTest, OkTriggerAndAdvancedMenu)
{
    Dialog dialog(nullptr);
    QPushButton extra("Go", &dialog);
    dialog.setOkTrigger(&extra);
    dialog.setOkTrigger(&extra);
    extra.click();
    EXPECT_EQ(dialog.oks, 2) << "each call connects the button once more";

    Dialog withMenu(nullptr);
    ZoQMenu menu;
    createStyledAction(&menu, "To all", 1, QString());
    QAction* second = createStyledAction(&menu, "To some", 2, QString());
    withMenu.setAdvancedMenu(&menu);
    ASSERT_EQ(menu.buttons().size(), 1);
    EXPECT_FALSE(menu.buttons().first()->autoRaise());
    QSignalSpy finished(&withMenu, &ZoQDialog::finished);
    withMenu.show();
    second->trigger();
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), 2);
    EXPECT_EQ(menu.defaultAction(), second);
}

TEST_F(DialogTest, ContentGrowsTheDialogOnce)
{
    Dialog dialog(nullptr);
    dialog.resize(300, 100);
    dialog.content()->resize(280, 60);
    new QLineEdit(dialog.content());
    EXPECT_EQ(dialog.size(), QSize(280, 160));
    new QLineEdit(dialog.content());
    EXPECT_EQ(dialog.size(), QSize(280, 160));
}

class FileDialogTest : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        setLastDialogFolder(folder.path());
    }
    // Answers the open file dialog with a name.
    static void answer(const QString& name)
    {
        ZoTest::onModal([name](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(lastDialogFolder()).canonicalPath());
            if (name.isEmpty()) {
                dialog->reject();
                return;
            }
            // Typed, as the user would: the dialog's own listing may not have arrived yet.
            const QFileInfo typed(name);
            dialog->setDirectory(typed.path());
            auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(edit, nullptr);
            edit->setText(typed.fileName());
            QMetaObject::invokeMethod(dialog, "accept");
        }, [](QWidget* modal) { return qobject_cast<QFileDialog*>(modal) != nullptr; });
    }
    static void answerQuestion(QMessageBox::StandardButton button)
    {
        ZoTest::onModal([button](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            box->button(button)->click();
        }, [](QWidget* modal) { return qobject_cast<QMessageBox*>(modal) != nullptr; });
    }

    QTemporaryDir folder;
};

TEST_F(FileDialogTest, SaveFileAsAppendsTheExtensionAndDeletesNothing)
{
    answer(folder.path() + "/report");
    EXPECT_EQ(saveFileAs("Export", "pdf", "report", nullptr), folder.path() + "/report.pdf");

    answer(folder.path() + "/REPORT.PDF");
    EXPECT_EQ(saveFileAs("Export", "pdf", QString(), nullptr), folder.path() + "/REPORT.PDF");

    // The name exists only with the extension: asked first, and kept either way.
    ZoTest::writeFile(folder.path() + "/old.pdf", "old");
    answer(folder.path() + "/old");
    answerQuestion(QMessageBox::No);
    EXPECT_EQ(saveFileAs("Export", "pdf", QString(), nullptr), QString());
    answer(folder.path() + "/old");
    answerQuestion(QMessageBox::Yes);
    EXPECT_EQ(saveFileAs("Export", "pdf", QString(), nullptr), folder.path() + "/old.pdf");
    EXPECT_EQ(ZoTest::readFile(folder.path() + "/old.pdf"), "old");
}

TEST_F(FileDialogTest, ChoicesRememberTheirFolder)
{
    QDir(folder.path()).mkpath("sub");
    ZoTest::writeFile(folder.path() + "/sub/a.txt", "a");
    answer(folder.path() + "/sub/a.txt");
    EXPECT_EQ(chooseAnyFile("Open"), folder.path() + "/sub/a.txt");
    EXPECT_EQ(lastDialogFolder(), folder.path() + "/sub");

    answer(QString());
    EXPECT_EQ(chooseDirectory("Folder"), QString());
    EXPECT_EQ(lastDialogFolder(), folder.path() + "/sub") << "a cancelled choice changes nothing";
}

} // namespace
