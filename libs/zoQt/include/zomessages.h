// Message boxes of the program. Every box goes through these functions, which add three things
// to it: its text is written to the base library's log first, an empty title becomes the
// application's name, and the cursor is the arrow while the box is open (a busy cursor set by
// the caller does not show over it). Errors of the base library are shown with their own text.
//
//     if (messageQuestion(this, tr("Delete"), tr("Delete the task?")) == QMessageBox::Yes) ...
//     showErrorMessage(tr("Error"), error, QString(), this);     // nothing for code 0
//     const int role = showMessageBox(this, tr("Quit"), tr("Transfers are running."),
//                                     {{QMessageBox::AcceptRole, tr("Quit now")},
//                                      {QMessageBox::RejectRole, tr("Cancel")}}, QMessageBox::RejectRole);
//
// A null parent means the active window. GUI thread; each box runs a nested event loop.
#pragma once

#include "zodbox.h"
#include "zostatwidget.h"
#include "zowidgets.h"

#include <vimu/error.h>

#include <QList>
#include <QMessageBox>
#include <QPixmap>
#include <QString>
#include <QStringList>

class QLabel;
class QListWidget;
class QVBoxLayout;

// A counted widget with a designer-style form, built on the widget.
template <class Form> class ZoUiWidget : public ZoStatWidget<ZoQWidgetPrivate> {
public:
    explicit ZoUiWidget(QWidget* parent = nullptr) : ZoStatWidget<ZoQWidgetPrivate>(parent) { form.setupUi(this); }

    Form form;
};

namespace Ui {

// The list of details under a caption.
struct ZoDListForm {
    QVBoxLayout* lay;
    QLabel* name;
    QListWidget* list;

    void setupUi(QWidget* widget);
};

} // namespace Ui

// The text is logged as an error, a warning or an info line before the box.
QMessageBox::StandardButton messageCritical(QWidget* parent, const QString& title, const QString& text,
                                            QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                            QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
QMessageBox::StandardButton messageWarning(QWidget* parent, const QString& title, const QString& text,
                                           QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                           QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
QMessageBox::StandardButton messageInformation(QWidget* parent, const QString& title, const QString& text,
                                               QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                               QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
// Logs "<title>\n<text>\n<number of the pressed button>" after the box.
QMessageBox::StandardButton messageQuestion(QWidget* parent, const QString& title, const QString& text,
                                            QMessageBox::StandardButtons buttons = QMessageBox::Yes
                                                                                   | QMessageBox::No,
                                            QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

// The error's text (and the detail on a line of its own) in a critical box; an error of code 0
// shows nothing and answers QMessageBox::Ok.
int showErrorMessage(const QString& title, const Vimu::Error& error, const QString& detail = QString(),
                     QWidget* parent = nullptr);
// The same as a warning; the error is logged even for code 0.
int showWarningMessage(const QString& title, const Vimu::Error& error, const QString& detail = QString(),
                       QWidget* parent = nullptr);

// The program's message box (ZoDBox); with two or more details they are listed under their
// caption. The role of the pressed button, or of the last button when the box is closed
// otherwise; logged with the title and the text.
int showListMessageBox(QWidget* parent, const QString& title, const QString& text, const QStringList& details,
                       const QString& detailsCaption, const QList<ZoDBoxButton>& buttons, int focusCode,
                       const QPixmap& pixmap = QPixmap());
int showMessageBox(QWidget* parent, const QString& title, const QString& text, const QList<ZoDBoxButton>& buttons,
                   int focusCode, const QPixmap& pixmap = QPixmap());
// A box with one "Ok" button.
void showListMessage(QWidget* parent, const QString& title, const QString& text, const QStringList& details,
                     const QString& detailsCaption, const QPixmap& pixmap = QPixmap());
