// Downloads a file into a folder on the GUI thread: the call waits for the reply in a nested
// event loop, which keeps delivering the thread's other events meanwhile.
//
//     const QString path = downloadToFolder(url, brandFolder);   // "" on failure
//
// Only http and https are fetched. The file is named after the last component of the URL's
// path ("download<n>" when that is not a plain file name), cut to 50 characters plus the
// time, with an extension from the reply's content type when it has none. An existing file
// is never replaced: the name gets a number instead.
#pragma once

#include <QString>

QString downloadToFolder(const QString& url, const QString& folder);

// How long a transfer may go without receiving anything before it is given up (ms); 30000
// unless set.
void setDownloadTimeout(int milliseconds);
int downloadTimeout();
