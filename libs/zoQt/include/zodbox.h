// Two small modal windows with their own event loops.
//
// ZoDialogContainer shows any widget as a dialog, with an optional message line above it and
// "Ok"/"Cancel" below; exec() returns 1 when accepted and 0 otherwise:
//
//     ZoDialogContainer box(flagsWidget);
//     box.setParent(window, box.windowFlags());
//     box.setWindowTitle(tr("Copy settings"));
//     if (box.exec() == 1) ...
//
// ZoDBox is the program's message box: an icon, a selectable word-wrapped text, optionally a
// widget below it, and buttons that each carry a QMessageBox::ButtonRole value. exec() returns
// the role of the clicked button; Return presses the focused button (else gives the default
// role), and Escape or the title bar's close give the role of the last button. The message
// functions of <zomessages.h> are its callers.
//
// Return accepts the container, Shift+Escape cancels it; plain Escape is bound to nothing.
// GUI thread.
#pragma once

#include "zostatwidget.h"
#include "zostyleicon.h"
#include "zowidgets.h"

#include <QKeySequence>
#include <QList>
#include <QMessageBox>
#include <QPushButton>
#include <QString>

class QEventLoop;
class QHBoxLayout;
class QLabel;
class QSignalMapper;
class QSpacerItem;
class QVBoxLayout;

class ZoDialogContainer : public ZoStatWidget<ZoQWidgetPrivate> {
    Q_OBJECT
public:
    // The window has no parent: callers call setParent, set the title and the statistics name.
    explicit ZoDialogContainer(QWidget* content);
    ~ZoDialogContainer() override;

    // Non-empty texts replace "Ok" and "Cancel".
    void setButtonTexts(const QString& okText, const QString& cancelText);
    // Non-empty sequences become the buttons' shortcuts and tool tips.
    void setButtonShortcuts(const QKeySequence& okKeys, const QKeySequence& cancelKeys);
    void hideCancelButton();
    void setApplicationModal(bool modal) { zApplicationModal = modal; }
    // The line above the content; hidden while empty.
    void setMessage(const QString& text);

    QPushButton* okButton() const { return zOk; }
    QPushButton* cancelButton() const { return zCancel; }

public slots:
    int exec();
    void accept();
    void reject();
    void setVisible(bool visible) override;

private:
    QEventLoop* zLoop = nullptr;
    int zResult = 0;
    QVBoxLayout* zLayout;
    QHBoxLayout* zButtonRow;
    QSpacerItem* zSpacer;
    QLabel* zMessage;
    ZoStyleIcon<QPushButton>* zOk;
    ZoStyleIcon<QPushButton>* zCancel;
    bool zApplicationModal = true;
};

// One button of a message box.
struct ZoDBoxButton {
    // The QMessageBox::ButtonRole value that exec() returns for this button.
    int role = QMessageBox::InvalidRole;
    QString text;
    QKeySequence shortcut;
    // A style icon name; may be empty.
    QString iconName;
};

class ZoDBox : public ZoStatWidget<ZoQWidgetPrivate> {
    Q_OBJECT
public:
    // `content` (may be null) goes below the text.
    explicit ZoDBox(QWidget* content = nullptr, QWidget* parent = nullptr);
    ~ZoDBox() override;

    // A null pixmap changes nothing.
    void setIcon(const QPixmap& pixmap);
    // The text; hidden while empty.
    void setText(const QString& text);
    // The buttons in order; the focus goes to the one of `defaultRole` (the first when none
    // has it), which is also what Return gives when no button has the focus.
    void setButtons(const QList<ZoDBoxButton>& buttons, int defaultRole);
    void addButton(const ZoDBoxButton& button);
    void setDefaultButton(int role);
    void setApplicationModal(bool modal) { zApplicationModal = modal; }

    QLabel* textLabel() const { return zText; }
    QLabel* iconLabel() const { return zIcon; }
    // The button of a role; null when none has it.
    QPushButton* button(int role) const;
    int defaultRole() const { return zDefaultRole; }

public slots:
    QMessageBox::ButtonRole exec();
    void setVisible(bool visible) override;

private slots:
    void clickButton(int role);
    void clickEnter();

private:
    void zFocusDefault();

    QEventLoop* zLoop = nullptr;
    int zResultRole = QMessageBox::InvalidRole;
    int zDefaultRole = QMessageBox::YesRole;
    bool zApplicationModal = true;
    QSignalMapper* zMapper;
    QHBoxLayout* zButtonRow;
    QLabel* zText;
    QLabel* zIcon;
};

// The widget at its natural size, its width held within 400 to 800, centred on its screen.
void fitMessageBoxGeometry(QWidget* widget);
