// The program's one table of its own Qt event numbers. Another thread hands work to the GUI
// thread only by posting one of these to an object that lives there.
#pragma once

#include <QEvent>

namespace AppEvent {

enum Type : int {
    // The single-instance channel (Comport): a link to open, a review list to save,
    // thumbnails to export, quit, take the focus.
    Url = 1000,
    Review = 1001,
    Thumbnails = 1002,
    ReqQuit = 1003,
    ReqFocus = 1004,
    // The file-storage client's notice shares its number with Review; it goes to another
    // receiver.
    StorageNotice = 1001,
    // The request engine's query results.
    QueryResult = 2056
};

} // namespace AppEvent
