// Logged message boxes and the detail list form.
#include "zomessages.h"

#include "zocursor_p.h"
#include "zovalues.h"

#include <vimu/log.h>

#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include <memory>

using ZoPrivate::ArrowCursor;
using ZoPrivate::dialogParent;

namespace {

QString boxTitle(const QString& title) { return title.isEmpty() ? QCoreApplication::applicationName() : title; }

using QtBox = QMessageBox::StandardButton (*)(QWidget*, const QString&, const QString&, QMessageBox::StandardButtons,
                                              QMessageBox::StandardButton);

QMessageBox::StandardButton runBox(QtBox box, QWidget* parent, const QString& title, const QString& text,
                                   QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    const ArrowCursor arrow;
    return box(dialogParent(parent), boxTitle(title), text, buttons, defaultButton);
}

QString errorText(const Vimu::Error& error, const QString& detail)
{
    QString text = toQString(error.msg());
    if (!detail.isEmpty())
        text += QLatin1Char('\n') + detail;
    return text;
}

} // namespace

void Ui::ZoDListForm::setupUi(QWidget* widget)
{
    if (widget->objectName().isEmpty())
        widget->setObjectName(QStringLiteral("ZoDListForm"));
    widget->resize(266, 92);
    lay = new QVBoxLayout(widget);
    lay->setObjectName(QStringLiteral("lay"));
    lay->setSpacing(6);
    lay->setContentsMargins(0, 0, 0, 0);
    name = new QLabel(widget);
    name->setObjectName(QStringLiteral("name"));
    lay->addWidget(name);
    list = new QListWidget(widget);
    list->setObjectName(QStringLiteral("list"));
    list->setFrameShape(QFrame::NoFrame);
    list->setFrameShadow(QFrame::Plain);
    list->setBatchSize(50);
    lay->addWidget(list);
    QMetaObject::connectSlotsByName(widget);
}

QMessageBox::StandardButton messageCritical(QWidget* parent, const QString& title, const QString& text,
                                            QMessageBox::StandardButtons buttons,
                                            QMessageBox::StandardButton defaultButton)
{
    Vimu::printError(toVimuString(text));
    return runBox(&QMessageBox::critical, parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton messageWarning(QWidget* parent, const QString& title, const QString& text,
                                           QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton defaultButton)
{
    Vimu::printWarning(toVimuString(text));
    return runBox(&QMessageBox::warning, parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton messageInformation(QWidget* parent, const QString& title, const QString& text,
                                               QMessageBox::StandardButtons buttons,
                                               QMessageBox::StandardButton defaultButton)
{
    Vimu::printInfo(toVimuString(text));
    return runBox(&QMessageBox::information, parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton messageQuestion(QWidget* parent, const QString& title, const QString& text,
                                            QMessageBox::StandardButtons buttons,
                                            QMessageBox::StandardButton defaultButton)
{
    const QMessageBox::StandardButton answer =
        runBox(&QMessageBox::question, parent, title, text, buttons, defaultButton);
    Vimu::printInfo(toVimuString(QStringLiteral("%1\n%2\n%3").arg(title, text).arg(static_cast<int>(answer))));
    return answer;
}

int showErrorMessage(const QString& title, const Vimu::Error& error, const QString& detail, QWidget* parent)
{
    if (~error)
        Vimu::printError(error, Vimu::String());
    if (error.code() == 0)
        return QMessageBox::Ok;
    return runBox(&QMessageBox::critical, parent, title, errorText(error, detail), QMessageBox::Ok,
                  QMessageBox::NoButton);
}

int showWarningMessage(const QString& title, const Vimu::Error& error, const QString& detail, QWidget* parent)
{
    Vimu::printWarning(error, Vimu::String());
    if (error.code() == 0)
        return QMessageBox::Ok;
    return runBox(&QMessageBox::warning, parent, title, errorText(error, detail), QMessageBox::Ok,
                  QMessageBox::NoButton);
}

int showListMessageBox(QWidget* parent, const QString& title, const QString& text, const QStringList& details,
                       const QString& detailsCaption, const QList<ZoDBoxButton>& buttons, int focusCode,
                       const QPixmap& pixmap)
{
    ZoUiWidget<Ui::ZoDListForm>* list = nullptr;
    if (details.size() >= 2) {
        list = new ZoUiWidget<Ui::ZoDListForm>();
        list->form.name->setText(detailsCaption);
        list->form.list->addItems(details);
    }
    int role;
    {
        // The box takes the list as its child.
        ZoDBox box(list, parent);
        box.setWindowTitle(boxTitle(title));
        box.setIcon(pixmap);
        box.setText(text);
        box.setButtons(buttons, focusCode);
        role = box.exec();
    }
    Vimu::printInfo(toVimuString(QStringLiteral("%1\n%2\n%3").arg(title, text, QStringLiteral("Role = %1").arg(role))));
    return role;
}

int showMessageBox(QWidget* parent, const QString& title, const QString& text, const QList<ZoDBoxButton>& buttons,
                   int focusCode, const QPixmap& pixmap)
{
    return showListMessageBox(parent, title, text, QStringList(), QString(), buttons, focusCode, pixmap);
}

void showListMessage(QWidget* parent, const QString& title, const QString& text, const QStringList& details,
                     const QString& detailsCaption, const QPixmap& pixmap)
{
    const ZoDBoxButton ok{0, QCoreApplication::translate("ZoDBox", "Ok"), QKeySequence(), QString()};
    showListMessageBox(parent, title, text, details, detailsCaption, {ok}, 0, pixmap);
    Vimu::printInfo(toVimuString(QStringLiteral("%1\n%2").arg(boxTitle(title), text)));
}
