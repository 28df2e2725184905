// The error box of the request layer in a program with widgets: a modal message box
// without a parent, with the message and the whole server text as its details. The
// application installs it at start-up; the request layer itself has no widgets and shows
// nothing without it.
//
//     installQueryErrorBox();
//
// GUI thread.
#pragma once

class QString;

void installQueryErrorBox();
// The box itself: title, message, the detailed text.
void showQueryErrorBox(const QString& title, const QString& message, const QString& detail);
