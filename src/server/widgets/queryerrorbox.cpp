#include "queryerrorbox.h"

#include "engine/requesthooks.h"
#include "engine/vimuqt.h"

#include <vimu/log.h>

#include <QMessageBox>

void installQueryErrorBox()
{
    CSql::setErrorBox(showQueryErrorBox);
}

void showQueryErrorBox(const QString& title, const QString& message, const QString& detail)
{
    // Message boxes log what they show first.
    Vimu::printWarning(qStringToVimuString(title + QStringLiteral(": ") + message));
    QMessageBox box(QMessageBox::Critical, title, message, QMessageBox::Ok);
    box.setDetailedText(detail);
    box.exec();
}
