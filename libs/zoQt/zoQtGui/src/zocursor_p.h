// What the library's modal windows share: the arrow cursor while they are open (a busy
// cursor set by the caller must not show over them) and the parent they fall back to.
#pragma once

#include <QApplication>
#include <QGuiApplication>

namespace ZoPrivate {

class ArrowCursor {
public:
    ArrowCursor() { QGuiApplication::setOverrideCursor(Qt::ArrowCursor); }
    ~ArrowCursor() { QGuiApplication::restoreOverrideCursor(); }
    ArrowCursor(const ArrowCursor&) = delete;
    ArrowCursor& operator=(const ArrowCursor&) = delete;
};

// The given parent, else the active window.
inline QWidget* dialogParent(QWidget* parent) { return parent ? parent : QApplication::activeWindow(); }

} // namespace ZoPrivate
