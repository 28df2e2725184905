// Links as the log shows them: a link may carry a password ("pwd") or a session token
// ("token") in its query, and the log keeps the names but not the values.
//
//     Vimu::printInfo(toVimuString(QStringLiteral("navigate ") + loggedUrl(url)));
#pragma once

#include <QString>

QString loggedUrl(const QString& text);
