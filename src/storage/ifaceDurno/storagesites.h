// Storage sites as transfer requests name them, and the health of a storage path.
//
// A site address text is "<host>:<port>?<site name>", then "&cert=<certificate>" and
// "&skey=<storage key>" when the site row has them; transfer requests join several with
// ";". The agent cuts the text at those characters, so a row whose values hold one of
// them (or a control character), or whose address is not host:port, is left out with a
// log line: it could name another site or replace the certificate or key.
//
//     std::vector<Vimu::String> sites = storageUrl(siteModel);
//     QString path = pathFromStatus(statusText, false);     // the network path's line
//     if (checkPathHealth(Vimu::Path("/mnt/store"))) ...
#pragma once

#include <vimu/path.h>
#include <vimu/string.h>

#include <QString>

#include <vector>

class QAbstractItemModel;

// Not empty, and exactly two non-empty parts around one ":".
bool isHostPort(const QString& text);
// The site texts of a storage-site table (columns found by name): one per usable row, and
// a "LAN - " text right after it for a row with a usable "localaddr".
std::vector<Vimu::String> storageUrl(const QAbstractItemModel* model);
// How a log line names a site text: its address and site name, never its certificate or key.
QString siteLogText(const Vimu::String& siteText);
// The path that follows the local or network path label of a storage status report, up to
// the line's end; the whole report when it has no label; empty otherwise.
QString pathFromStatus(const QString& status, bool local);
// A usable storage folder: a folder that holds something, tried five times 0.3 s apart.
bool checkPathHealth(const Vimu::Path& path);
