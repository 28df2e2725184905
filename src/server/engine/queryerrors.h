// How the request layer reads the server's error texts for the user.
//
// The service writes what the user is to read, and an error number, into its error texts
// as "msg--<message>#<number>--" amid anything else the database adds; number 1 means the
// session has ended. Texts without that form show their first line, and a "#1" standing
// alone in them also ends the session:
//
//     readServerError("<P0001>: ERROR:  msg--Task locked#42--");   // {"Task locked", 42}
//     readServerError("Session ended #1");                          // {"Session ended ", 1}
#pragma once

#include <QString>

namespace CSql {

struct ServerErrorText {
    // What the error box shows.
    QString message;
    // The server's error number; -1 when the text carries none.
    int number = -1;

    bool sessionEnded() const { return number == 1; }
};

ServerErrorText readServerError(const QString& text);

} // namespace CSql
