// File-system helpers of the widget library: folder copy and removal, the program's
// temporary folder, file lists, zip extraction. They keep no state and run on the caller's
// thread.
//
// Walks never leave the tree they were given: a symbolic link is handled as the link itself
// (removed, or left out of a listing), never followed.
//
//     const QString temp = applicationTempDir();              // "<tmp>/temp<App>-<uid>"
//     if (!extractZip(archive, userIconsFolder() + "anim"))   // warnings in the log
//         ...
#pragma once

#include <QDir>
#include <QString>
#include <QStringList>

class QFile;

// Copies the folder tree (hidden entries excepted); throws Vimu::Error (code 1) on the first
// failure, leaving what was copied. Existing target files are not overwritten (a failure).
void copyDirTree(const QDir& source, const QDir& target);
// The private folder "<tmp>/temp<name>-<uid>" (mode 0700, this user's own, not a link),
// created when missing. With days >= 0, files modified before today minus that many days
// are removed, oldest first. A folder that cannot be used is logged and the system's
// temporary folder is returned.
QString prepareTempDir(const QString& name, int days);
// The program's temporary folder, prepared with a retention of 5 days when none is set (the
// application base sets it at start); no trailing slash.
QString applicationTempDir();
// An empty folder makes the next applicationTempDir() prepare it again.
void setApplicationTempDir(const QString& folder);
// Empties the folder (files first, then sub-folders, each removed whole); with
// removeItself, removes the folder too. Hidden entries stay. Failures are skipped.
void removeDirTree(const QDir& folder, bool removeItself);
// Every regular file below the folder (hidden ones too): the folder's own first, then each
// sub-folder's. Links are neither listed nor entered.
QStringList collectFilesRecursive(const QDir& folder);
QString forwardSlashes(const QString& path);
// Unpacks the archive below `destination` (created when missing). False when the archive
// cannot be read or an entry could not be written, was refused (a name that leaves the
// destination) or skipped (a link); the other entries are still written.
bool extractZip(const QString& archivePath, const QString& destination);
// Caps for archives from outside: one with more entries, or whose entries declare more
// unpacked bytes in all (the reader never writes more than an entry declares), is refused
// before anything is written below the destination. 0 leaves a cap off.
struct ZipLimits {
    qint64 maxEntries = 0;
    qint64 maxUnpackedBytes = 0;
};
bool extractZip(const QString& archivePath, const QString& destination, const ZipLimits& limits);
// Bytes of a file; 0 for an empty path, a folder or a missing file.
double fileSizeOf(const QString& path);
QStringList fileNamesOf(const QStringList& paths);

// A text from outside (a label, a name sent by a server) as exactly one file-name component:
// "/" and NUL become "_", and "", "." and ".." become "_".
QString fileNameComponent(const QString& text);

// Opens a file of the program's own folders without following a symbolic link at its name:
// for reading, for writing over it (mode 0600 when new), or for writing only when nothing
// has that name yet (then false, with `taken` set, when something has).
enum class NoFollow { Read, Replace, CreateNew };
bool openNoFollow(QFile& file, const QString& path, NoFollow how, bool* taken = nullptr);
// Opens a new file in the folder for writing under the name, or, when something has that
// name, under "<base>_<n>.<suffix>"; an existing file is never opened. The path of the file,
// or empty when none could be made.
QString createNewFileIn(QFile& file, const QString& folder, const QString& name);
