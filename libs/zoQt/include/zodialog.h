// ZoQDialog: the base of nearly every dialog of the program. It is a plain widget window
// with its own modal loop and result codes (0 rejected, 1 accepted, 2 advanced), a content
// area, a row of standard buttons (Help, a free tool area, OK, a checkable tool button,
// Advanced, Cancel, Roll back, Apply) and a column of named check boxes. A dialog fills the
// content, decides in ok() whether to accept, and is told each time it is shown:
//
//     class DRename : public ZoQDialog {
//         void onShow() override { edit->setFocus(); }
//         void ok() override { if (valid()) accept(); }
//     };
//     DRename dialog(window);
//     if (dialog.exec() == 1) ...
//
// Return is OK and Shift+Escape Cancel; plain Escape does nothing. Closing the window (also
// from the title bar) is a cancel. The file dialogs start in the folder used last and
// remember the new one.
//
// GUI thread.
#pragma once

#include "zostatwidget.h"
#include "zostyleicon.h"
#include "zowidgets.h"

#include <QKeySequence>
#include <QMap>
#include <QPushButton>
#include <QString>
#include <QStringList>

class QAbstractButton;
class QBoxLayout;
class QCheckBox;
class QEventLoop;
class QHBoxLayout;
class QSpacerItem;
class QVBoxLayout;
class ZoQMenu;

// The content area of a dialog: its first child grows the dialog by the content's height.
class ZoQDialogContent : public ZoStatWidget<ZoQWidgetPrivate> {
public:
    explicit ZoQDialogContent(QWidget* parent = nullptr) : ZoStatWidget<ZoQWidgetPrivate>(parent) {}

protected:
    void childEvent(QChildEvent* event) override;

private:
    bool zGrown = false;
};

namespace Ui {

// The dialog's form, built in code.
struct ZoQDialogForm {
    QVBoxLayout* lay;
    ZoQDialogContent* content;
    QHBoxLayout* layButtons;
    ZoStyleIcon<ZoQToolButton>* help;
    QWidget* tool;
    ZoStyleIcon<QPushButton>* ok;
    ZoStyleIcon<ZoQToolButton>* toolBtn;
    ZoStyleIcon<QPushButton>* advanced;
    ZoStyleIcon<QPushButton>* cancel;
    ZoStyleIcon<QPushButton>* revert;
    ZoStyleIcon<QPushButton>* apply;
    QHBoxLayout* horizontalLayout;
    QSpacerItem* spacer;
    QVBoxLayout* layChecks;

    void setupUi(QWidget* dialog);
    void retranslateUi(QWidget* dialog);
};

} // namespace Ui

class ZoQDialog : public ZoStatWidget<ZoQWidgetPrivate> {
    Q_OBJECT
public:
    explicit ZoQDialog(QWidget* parent = nullptr) : ZoQDialog(parent, true) {}
    // With `centre`, the dialog starts centred on its reference screen.
    ZoQDialog(QWidget* parent, bool centre);
    ~ZoQDialog() override;

    // The result now: 0 rejected, 1 accepted, 2 advanced.
    int result() const { return zResult; }
    // Result 1 (unless it is 2), the window closes, then accepted() and finished().
    virtual void accept();
    // Result 0, rejected() and finished(0); the window stays open.
    void reject();

    ZoQDialogContent* content() const { return zForm->content; }
    QWidget* toolArea() const { return zForm->tool; }
    const Ui::ZoQDialogForm& form() const { return *zForm; }

    void hideCancelButton(bool hide);
    // OK loses its default role and its Return key, and is hidden or shown.
    void hideOkButton(bool hide);
    void setOkDisabled(bool disabled);
    void setApplyDisabled(bool disabled);
    void setRevertDisabled(bool disabled);
    void showApplyButton();
    void showHelpButton();
    void showRevertButton();
    // Non-empty texts replace the buttons' texts; the shortcuts stay.
    void setButtonTexts(const QString& okText, const QString& cancelText);
    void setShortcuts(const QKeySequence& okKey, const QKeySequence& cancelKey);
    // The button (and, from the first call, Return and Enter anywhere in the window) runs ok().
    void setOkTrigger(QAbstractButton* button);
    // Shows Advanced; with `viaOk` it goes through ok(), whose accept() then keeps result 2.
    void setAdvancedButton(const QString& text, const QKeySequence& key, bool viaOk);
    // A button before Advanced that shows the menu's current item; choosing or clicking it
    // runs advanced().
    void setAdvancedMenu(ZoQMenu* menu);
    // A widget with a clicked() signal before Advanced, which it runs.
    void insertAdvancedWidget(QWidget* widget);
    void setToolButton(const QString& text, const QString& iconName);
    bool isToolButtonChecked() const;
    void setToolButtonChecked(bool checked);
    void setLayoutMargins(int left, int top, int right, int bottom);
    void setSmallMargins();
    // A check box in the column under `name` (replacing an earlier one of that name).
    void addCheckBox(const QString& name, const QString& text, const QString& toolTip, bool checked);
    bool isChecked(const QString& name) const;
    void setChecked(const QString& name, bool checked);

signals:
    void finished(int result);
    void accepted();
    void rejected();
    void applied();
    void reverted();
    void help();

public slots:
    void setEnabledAll(bool is);
    void setVisible(bool visible) override;
    // Application-modal until the window hides; the result, which is then reset to 0.
    int exec();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

    // Runs each time the dialog is shown.
    virtual void onShow() = 0;

protected slots:
    // OK and its shortcut: check the input, accept() when the dialog may close.
    virtual void ok() = 0;

private slots:
    void advanced();
    void done(int result);

private:
    static void showShortcutTip(QAbstractButton* button);

    Ui::ZoQDialogForm* zForm;
    QEventLoop* zLoop = nullptr;
    int zResult = 0;
    QAction* zOkAction = nullptr;
    bool zAdvancedRunsOk = false;
    QMap<QString, QCheckBox*> zChecks;
};

// ---- File dialogs: the folder used last, the arrow cursor, the active window as parent ----

QString chooseDirectory(const QString& caption, QWidget* parent = nullptr);
QString chooseOpenFile(const QString& caption, const QString& filter, QWidget* parent = nullptr);
QString chooseAnyFile(const QString& caption, QWidget* parent = nullptr);
QStringList chooseOpenFiles(const QString& caption, const QString& filter, QWidget* parent = nullptr);
QStringList chooseAnyFiles(const QString& caption, QWidget* parent = nullptr);
// A file name to save to, ending in "." + extension (appended when missing, any case
// accepted). A name that exists only with the extension appended is confirmed first. Nothing
// is deleted: callers write through QSaveFile, which replaces the file in one step. Empty
// when cancelled.
QString saveFileAs(const QString& caption, const QString& extension, const QString& suggestedName,
                   QWidget* parent = nullptr);
