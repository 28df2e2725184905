#include "thumbs/loaderthumb.h"

#include <vimu/log.h>

#include <QDeadlineTimer>
#include <QMutexLocker>
#include <QStyle>

#include <memory>

LoaderThumb::Request* LoaderThumb::fullSize(IFaceThumb* iface, int id, const QString& hash, const QString& path)
{
    auto* request = new Request;
    request->iface = iface;
    request->id = id;
    request->hash = hash.isNull() ? QStringLiteral("") : hash;
    request->path = path;
    request->size = QSize(-1, -1);
    return request;
}

LoaderThumb::Request* LoaderThumb::scaled(IFaceThumb* iface, int id, qlonglong key, const QString& path,
                                          const QSize& size, Qt::AspectRatioMode mode)
{
    auto* request = new Request;
    request->iface = iface;
    request->id = id;
    request->path = path;
    request->key = key;
    request->size = size;
    request->aspectMode = mode;
    return request;
}

LoaderThumb::LoaderThumb()
{
    qRegisterMetaType<IFaceThumb*>("IFaceThumb*");
    qRegisterMetaType<QImage*>("QImage*");
    setObjectName(QStringLiteral("thumbLoader"));
    connect(this, &LoaderThumb::transactStarted, this, &LoaderThumb::loadThumb, Qt::QueuedConnection);
    connect(this, &LoaderThumb::transactScaled, this, &LoaderThumb::scaledThumb, Qt::QueuedConnection);
}

LoaderThumb::~LoaderThumb()
{
    {
        QMutexLocker hold(&zLock);
        zStop = true;
        zWake.wakeAll();
    }
    // The worker only finishes the image in hand; a huge one may take a while, and the
    // thread must not outlive this object.
    while (!wait(QDeadlineTimer(5000)))
        Vimu::printWarning("LoaderThumb", Vimu::String("still waiting for the thumbnail loader thread"));
    qDeleteAll(zQueue);
    zQueue.clear();
    // Answers still posted to this object die with it: free their images here.
    qDeleteAll(zUndelivered);
    zUndelivered.clear();
    zReceivers.clear();
}

void LoaderThumb::addRequest(Request* request)
{
    QMutexLocker hold(&zLock);
    zQueue.append(request);
    zWake.wakeOne();
    // The worker never ends while the loader lives, so it only starts once.
    if (!isRunning() && !zStop)
        start(QThread::InheritPriority);
}

void LoaderThumb::addReceiver(IFaceThumb* iface) { zReceivers.append(iface); }

void LoaderThumb::removeReceiver(IFaceThumb* iface) { zReceivers.removeAll(iface); }

QImage LoaderThumb::scaleImage(const QImage& source, const QSize& size, int aspectMode)
{
    if (source.isNull())
        return QImage();
    if (aspectMode == Qt::KeepAspectRatioByExpanding) {
        const QImage expanded = source.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        const QRect cut = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, expanded.rect());
        return expanded.copy(cut);
    }
    return source.scaled(size, static_cast<Qt::AspectRatioMode>(aspectMode), Qt::SmoothTransformation);
}

void LoaderThumb::run()
{
    for (;;) {
        std::unique_ptr<Request> request;
        {
            QMutexLocker hold(&zLock);
            // The lock is given up only inside the wait, so a request added at any time is
            // either seen here or wakes the wait.
            while (zQueue.isEmpty() && !zStop)
                zWake.wait(&zLock, QDeadlineTimer(1000));
            if (zStop) {
                qDeleteAll(zQueue);
                zQueue.clear();
                return;
            }
            request.reset(zQueue.takeFirst());
        }
        QImage image(request->path);
        if (request->hash.isNull())
            image = scaleImage(image, request->size, request->aspectMode);
        QImage* answer = image.isNull() ? nullptr : new QImage(std::move(image));
        if (answer) {
            QMutexLocker hold(&zLock);
            zUndelivered.insert(answer);
        }
        if (!request->hash.isNull())
            emit transactStarted(request->iface, request->id, request->hash, answer);
        else
            emit transactScaled(request->iface, request->id, request->key, request->size, answer);
    }
}

void LoaderThumb::zDelivered(QImage* img)
{
    if (!img)
        return;
    QMutexLocker hold(&zLock);
    zUndelivered.remove(img);
}

void LoaderThumb::loadThumb(IFaceThumb* iface, int id, QString hash, QImage* img)
{
    zDelivered(img);
    if (zReceivers.contains(iface))
        iface->thumbLoaded(id, hash, img);
    else
        delete img;
}

void LoaderThumb::scaledThumb(IFaceThumb* iface, int id, qlonglong key, QSize size, QImage* img)
{
    zDelivered(img);
    if (zReceivers.contains(iface))
        iface->thumbScaled(id, key, size, img);
    else
        delete img;
}
