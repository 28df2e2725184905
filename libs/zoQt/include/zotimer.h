// ZoQTimer: one QObject timer that its owner keeps as a member and recognises in its own
// timerEvent. It remembers the timer's id, refuses to start a second timer while one runs,
// and ends itself after the first tick in the single-shot and once-only modes.
//
//     class Poller : public QObject {
//         ZoQTimer poll{this, ZoQTimer::Repeating};
//         void timerEvent(QTimerEvent* e) override {
//             if (poll.checkTimerEvent(e)) refresh();
//         }
//     };
//     poll.start(500);                           // 0 when it already runs
//     poll.start(500, ZoQTimer::Restart);        // a new timer, the old one killed
//
// An owner that is no QObject hands a TimerObject instead; the timer then makes its own small
// receiver that forwards the events. ZoQObjectRefresh is a QObject that calls refresh() every
// few seconds, three times slower while the program asks for a slow pace.
//
// Qt Core only; every timer belongs to its owner's thread. All timers are coarse: they need
// no millisecond and let the system group wake-ups.
#pragma once

#include <QObject>

class QTimerEvent;

class ZoQTimer {
public:
    enum Mode : int { SingleShot = 0, Repeating = 1, OnceOnly = 2 };
    // Start policies; any value but Restart keeps a running timer.
    enum Policy : int { Restart = -3, Keep = -4 };
    // The timer ids that are no timer.
    enum State : int { Stopped = -1, Fired = -2 };

    // What an owner that is no QObject implements.
    class TimerObject {
    public:
        virtual ~TimerObject() = default;
        virtual void timerEvent(QTimerEvent* event) = 0;
    };

    // The receiver made for a TimerObject: it calls the target, then QObject's own handler.
    class PObject : public QObject {
    public:
        explicit PObject(TimerObject* target) : zTarget(target) {}

    protected:
        void timerEvent(QTimerEvent* event) override;

    private:
        TimerObject* zTarget;
    };

    ZoQTimer(QObject* owner, int mode);
    ZoQTimer(TimerObject* target, int mode);
    // Kills a running timer.
    virtual ~ZoQTimer();
    ZoQTimer(const ZoQTimer&) = delete;
    ZoQTimer& operator=(const ZoQTimer&) = delete;

    // The new timer's id; 0 when nothing was started (it runs, or a once-only timer fired).
    int start(int msec, int policy = Keep);
    void stop();
    // Ends the timer as if a once-only timer had fired, whatever the mode.
    void finish();
    bool isActive() const { return zTimerId >= 0; }
    bool hasFired() const { return zTimerId == Fired; }
    int timerId() const { return zTimerId; }
    int mode() const { return zMode; }
    // True for this timer's event; a single-shot timer stops and a once-only one is spent.
    bool checkTimerEvent(QTimerEvent* event);

private:
    void zKill(int nextId);

    QObject* zOwner;
    int zMode;
    int zTimerId = Stopped;
    PObject* zOwnObject = nullptr;
};

// A QObject that refreshes something on a repeating timer; the slow pace triples the
// interval. The refresh coordinator and other periodic objects derive from it.
class ZoQObjectRefresh : public QObject {
public:
    explicit ZoQObjectRefresh(QObject* parent = nullptr);
    ~ZoQObjectRefresh() override;

    // Stops, then runs every `seconds` (none for 0 or less); the slow pace is applied from
    // the next restart or setSlow.
    void setIntervalSeconds(int seconds);
    void restart();
    void setSlow(bool slow);
    void stop();
    bool isSlow() const { return zSlow; }
    // Refreshes at once, outside the timer's pace.
    void refreshNow() { refresh(); }
    int intervalMs() const { return zIntervalMs; }
    const ZoQTimer& timer() const { return zTimer; }

protected:
    void timerEvent(QTimerEvent* event) override;
    virtual void refresh() = 0;
    virtual void slowRefresh() = 0;

private:
    void zStartPaced();

    ZoQTimer zTimer;
    int zIntervalMs = -1;
    bool zSlow = false;
};
