// Reads thumbnail images from files and scales them off the GUI thread. The application makes
// one at session start; the models' thumbnail receivers queue requests and get each finished
// image back on the GUI thread, in request order.
//
//     loader->addReceiver(receiver);
//     loader->addRequest(LoaderThumb::scaled(receiver, row, key, path, QSize(40, 40),
//                                            Qt::KeepAspectRatioByExpanding));
//     ...                                  // receiver->thumbScaled(row, key, size, image)
//     loader->removeReceiver(receiver);    // before the receiver goes away
//
// One worker thread ("thumbLoader") lives from the first request to the loader's end and
// sleeps on a condition while the queue is empty, so a request added at any moment is seen.
#pragma once

#include "thumbs/ifacethumb.h"

#include <QList>
#include <QMutex>
#include <QSet>
#include <QThread>
#include <QWaitCondition>

#include <cstdint>

class LoaderThumb : public QThread {
    Q_OBJECT
public:
    struct Request {
        IFaceThumb* iface = nullptr;
        std::int32_t id = 0;
        // Not null for a full-size load, null for a scaled copy.
        QString hash;
        QString path;
        // The receiver's cache key of a scaled copy; -2 for a full-size load.
        std::int64_t key = -2;
        QSize size;
        // A Qt::AspectRatioMode; -1 for a full-size load.
        std::int32_t aspectMode = -1;
    };

    // A full-size load of the thumbnail file `path` that was downloaded for `hash`.
    static Request* fullSize(IFaceThumb* iface, int id, const QString& hash, const QString& path);
    // A copy of the image at `path` scaled to `size`.
    static Request* scaled(IFaceThumb* iface, int id, qlonglong key, const QString& path, const QSize& size,
                           Qt::AspectRatioMode mode);

    LoaderThumb();
    // Finishes the request in hand (its answer is dropped), frees the rest.
    ~LoaderThumb() override;

    // Takes ownership of the request.
    void addRequest(Request* request);
    void addReceiver(IFaceThumb* iface);
    // Removes every entry of it; answers still on their way to it are dropped.
    void removeReceiver(IFaceThumb* iface);

    // The image of a scaled request, or a null image when the file gives none (no thread).
    static QImage scaleImage(const QImage& source, const QSize& size, int aspectMode);

signals:
    void transactStarted(IFaceThumb* iface, int id, QString hash, QImage* img);
    void transactScaled(IFaceThumb* iface, int id, qlonglong key, QSize size, QImage* img);

private slots:
    void loadThumb(IFaceThumb* iface, int id, QString hash, QImage* img);
    void scaledThumb(IFaceThumb* iface, int id, qlonglong key, QSize size, QImage* img);

protected:
    void run() override;

private:
    bool zStop = false;
    QMutex zLock;
    QWaitCondition zWake;
    QList<Request*> zQueue;
    QList<IFaceThumb*> zReceivers;
    // Images on their way to the GUI thread, under the lock.
    QSet<QImage*> zUndelivered;

    // Takes an arriving image off the undelivered ones.
    void zDelivered(QImage* img);
};
