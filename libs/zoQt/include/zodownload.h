// Downloads a URL into a file on the GUI thread: the call waits for the reply in a nested
// event loop, which keeps delivering the thread's other events meanwhile (a caller may be
// re-entered before it returns).
//
//     const QString path = downloadToFile(url);                // into the temporary folder
//     const QString logo = downloadToFile(url, brandFolder);   // "" on failure
//
// Only http and https are fetched. The file is named after the last component of the URL's
// path ("download<n>" when that is empty or not a plain file name), cut to 50 characters plus
// the time, with an extension from the reply's content type when it has none. An existing
// file is never replaced: the name gets a number instead.
#pragma once

#include <QString>

class QIODevice;
class QUrl;

QString downloadToFile(const QUrl& url, const QString& folder);
QString downloadToFile(const QUrl& url);
// The path a download of the URL is meant for, in the folder (created when missing) or, for
// an empty folder, in the program's temporary folder. `suffix` (".png") is added when the
// URL's file name has none.
QString downloadFileName(const QUrl& url, const QString& suffix, const QString& folder);
// Writes what the device still holds into the file at the path, replacing it; false (logged)
// when the file cannot be opened or written.
bool writeDeviceToFile(const QString& path, QIODevice* device);

// The longest a download may take, in milliseconds; 30000 unless set.
void setDownloadTimeout(int milliseconds);
int downloadTimeout();
// The most bytes a download may bring; larger ones are given up. 256 MiB unless set.
void setDownloadSizeLimit(qint64 bytes);
qint64 downloadSizeLimit();
