// Loading the program's configuration roots so that a file the user cannot read any more is
// never lost: before the defaults take its place (and the next store overwrites it), the
// personal file is moved aside as "<file>.bad-<yyyyMMdd-hhmmss>".
//
//     QString movedTo;
//     const Vimu::Error failed = loadKeepingBadFile(gui, GuiConf::defaultsDocument(), movedTo);
//     if (failed.code()) warn(failed, movedTo);     // the defaults are in force
#pragma once

#include <vimu/error.h>
#include <vimu/xmlroot.h>

#include <QString>

// Loads the root over `defaults`; on failure moves the personal file aside (its new name in
// `movedTo`, empty when there was none or it could not be moved), loads the defaults alone and
// returns the failure. Code 0 when the load went through.
Vimu::Error loadKeepingBadFile(Vimu::xmlDoubleRoot& root, const Vimu::String& defaults, QString& movedTo);
// Moves `file` aside as "<file>.bad-<time>"; the new name, or empty when it failed (logged).
QString moveAsideBadFile(const QString& file);

// Whether a box can wait for an answer: not on the offscreen and minimal platforms, where
// nobody could give one.
bool canAskUser();
// A start-up warning: the box where a user can answer it, else the log and standard error.
void startupWarning(const QString& title, const Vimu::Error& error, const QString& detail);
