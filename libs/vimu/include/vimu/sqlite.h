// Opening a local SQLite database through the library's database API (<vimu/dbconn.h>).
//
// The connection text is "file://", the database file's path, and optionally "?mode=" with
// mode letters (lower case only, in any order; other letters are ignored):
//   w  read and write (without it: read only)
//   a  create the file when it is missing (only together with w)
//   l  switch the file to WAL journaling after opening
//   0  switch synchronous writes off for this connection
// Without a mode the file is opened as with "wa"; an empty mode opens read only.
//
//     Vimu::DbConnRef db = Vimu::querySqliteConn("file:///home/ann/.local/share/app/tags.db?mode=wal");
//     Vimu::DbConnRef ro = Vimu::querySqliteConn("file:///srv/catalog.db?mode=ro");
//
// The path is always taken as a plain file name ("file:" names and ":memory:" included);
// no SQLite URI parameter can be slipped in through it. Connections of one process share
// the engine's page cache: a conflict between them fails at once with code 6 (locked), one
// with another process with code 5 (busy); nothing waits or retries.
#pragma once

#include <vimu/dbconn.h>
#include <vimu/global.h>
#include <vimu/string.h>

namespace Vimu {

// A protocol other than "file" throws code 1 "Protocol must be file://"; an engine failure
// throws the engine's code with its message, " : " and the connection text.
VIMU_EXPORT DbConnRef querySqliteConn(const String& sqliteConnUri);

} // namespace Vimu
