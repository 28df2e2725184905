// The files that may be attached to a message or a task: empty files and paths that name no
// file are left out (the user is told which), folders and files with content pass.
//
//     const QStringList paths = filterAttachableFiles(dropped, true);   // warns about skips
//
// GUI thread: the warning is a modal box with a nested event loop.
#pragma once

#include <QString>
#include <QStringList>

// The attachable paths in the given order; with `warn`, one information box names the
// skipped ones.
QStringList filterAttachableFiles(const QStringList& paths, bool warn);
