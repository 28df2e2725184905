// The library's clock and its test controls.
#include "zoclock.h"

#include <vimu/timer.h>

#include <QMutex>
#include <QMutexLocker>

namespace {

struct Frozen {
    bool on = false;
    QDateTime at;
    std::uint64_t tick = 0;
};

QMutex& frozenLock()
{
    static QMutex lock;
    return lock;
}

Frozen& frozen()
{
    static Frozen state;
    return state;
}

} // namespace

namespace ZoClock {

QDateTime now()
{
    {
        QMutexLocker locker(&frozenLock());
        if (frozen().on)
            return frozen().at;
    }
    return QDateTime::currentDateTime();
}

QDate today()
{
    return now().date();
}

std::uint64_t tick()
{
    {
        QMutexLocker locker(&frozenLock());
        if (frozen().on)
            return frozen().tick;
    }
    return Vimu::Timer::tick();
}

double ticksToSec(std::uint64_t ticks)
{
    return Vimu::Timer::ticksToSec(ticks);
}

void freeze(const QDateTime& at)
{
    const std::uint64_t current = tick();
    QMutexLocker locker(&frozenLock());
    frozen().on = true;
    frozen().at = at;
    frozen().tick = current;
}

void advance(double seconds)
{
    QMutexLocker locker(&frozenLock());
    if (!frozen().on)
        return;
    frozen().at = frozen().at.addMSecs(static_cast<qint64>(seconds * 1000.0));
    frozen().tick += Vimu::Timer::secsToTicks(seconds);
}

void release()
{
    QMutexLocker locker(&frozenLock());
    frozen().on = false;
}

} // namespace ZoClock
