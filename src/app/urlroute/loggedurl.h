// Links as the log shows them: a link may carry a password ("pwd") or a session token
// ("token") in its query, and the log keeps the names but not the values.
//
//     Vimu::printInfo(toVimuString(QStringLiteral("navigate ") + loggedUrl(url)));
//
// The work is done on the text, not on a parsed URL, so that a link the URL parser refuses
// (or reads differently) loses its secrets all the same.
#pragma once

#include <QString>
#include <QStringList>

QString loggedUrl(const QString& text);

// The text with every query item named in `names` removed (names compared after
// percent-decoding, in any case); the rest of the text is left as it was.
QString withoutQueryItems(const QString& text, const QStringList& names);
