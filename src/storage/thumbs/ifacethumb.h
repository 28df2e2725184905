// What the thumbnail loader hands its images to: the thumbnail side of a file-bearing model.
// A receiver registers itself with LoaderThumb::addReceiver and must unregister
// (removeReceiver) before it goes away; its handlers run on the GUI thread and own the image
// they are given (which may be null when the file could not be read).
#pragma once

#include <QImage>
#include <QMetaType>
#include <QSize>
#include <QString>

class IFaceThumb {
public:
    virtual ~IFaceThumb() = default;
    // A full-size load of the thumbnail of `hash` for row `id` finished.
    virtual void thumbLoaded(int id, const QString& hash, QImage* img) = 0;
    // A scaled copy for the pixmap cached under `key` finished.
    virtual void thumbScaled(int id, qlonglong key, const QSize& size, QImage* img) = 0;
};

Q_DECLARE_METATYPE(IFaceThumb*)
Q_DECLARE_METATYPE(QImage*)
