// Managed timers and the periodic refresh object.
#include "zotimer.h"

#include <QTimerEvent>

void ZoQTimer::PObject::timerEvent(QTimerEvent* event)
{
    zTarget->timerEvent(event);
    QObject::timerEvent(event);
}

ZoQTimer::ZoQTimer(QObject* owner, int mode) : zOwner(owner), zMode(mode) {}

ZoQTimer::ZoQTimer(TimerObject* target, int mode) : zOwner(nullptr), zMode(mode), zOwnObject(new PObject(target))
{
    zOwner = zOwnObject;
}

ZoQTimer::~ZoQTimer()
{
    zKill(Stopped);
    delete zOwnObject;
}

int ZoQTimer::start(int msec, int policy)
{
    if (zMode == OnceOnly && zTimerId == Fired)
        return 0;
    if (zTimerId >= 0 && policy != Restart)
        return 0;
    // The new timer starts before the old one goes, so that Qt cannot give it the old id:
    // a tick of the old timer still queued is then never taken for one of the new.
    const int id = zOwner->startTimer(msec, Qt::CoarseTimer);
    zKill(Stopped);
    // Qt answers 0 when it could not start a timer; that is no timer.
    zTimerId = id > 0 ? id : Stopped;
    return id;
}

void ZoQTimer::stop()
{
    zKill(Stopped);
}

void ZoQTimer::finish()
{
    zKill(Fired);
    zTimerId = Fired;
}

bool ZoQTimer::checkTimerEvent(QTimerEvent* event)
{
    if (event->timerId() != zTimerId)
        return false;
    if (zMode == SingleShot)
        zKill(Stopped);
    else if (zMode == OnceOnly)
        zKill(Fired);
    return true;
}

void ZoQTimer::zKill(int nextId)
{
    if (zTimerId < 0)
        return;
    zOwner->killTimer(zTimerId);
    zTimerId = nextId;
}

ZoQObjectRefresh::ZoQObjectRefresh(QObject* parent) : QObject(parent), zTimer(this, ZoQTimer::Repeating) {}

ZoQObjectRefresh::~ZoQObjectRefresh()
{
    zTimer.stop();
}

void ZoQObjectRefresh::setIntervalSeconds(int seconds)
{
    zTimer.stop();
    zIntervalMs = seconds * 1000;
    if (zIntervalMs > 0)
        zTimer.start(zIntervalMs, ZoQTimer::Restart);
}

void ZoQObjectRefresh::restart()
{
    zStartPaced();
}

void ZoQObjectRefresh::setSlow(bool slow)
{
    zSlow = slow;
    zStartPaced();
}

void ZoQObjectRefresh::stop()
{
    zTimer.stop();
}

void ZoQObjectRefresh::timerEvent(QTimerEvent* event)
{
    if (zTimer.checkTimerEvent(event)) {
        if (zSlow)
            slowRefresh();
        else
            refresh();
    }
    QObject::timerEvent(event);
}

void ZoQObjectRefresh::zStartPaced()
{
    if (zIntervalMs > 0)
        zTimer.start(zIntervalMs * (zSlow ? 3 : 1), ZoQTimer::Restart);
}
