// Vimu::Timer: the one time-out value of the library.
//
// A Timer is a deadline: a duration plus the tick at which it started counting. Every
// blocking call takes a Timer by constant reference, so one Timer handed to several calls
// in a row bounds all of them together, and a wait that wakes up and waits again keeps its
// first deadline. Seconds (double) are the unit of the interface, Vimu::Infinity (1.7e308)
// means "no limit"; ticks of the monotonic clock are the unit of storage.
//
//   Vimu::Timer t(2.5);                 // 2.5 s from now
//   while (!queue.waitMsg(msg, t)) ...  // every retry shares the same deadline
//
//   Vimu::Timer every(10.0, false);     // due at once, then every 10 s
//   if (every.isTime()) flush();
#pragma once

#include <vimu/global.h>

#include <cstdint>

namespace Vimu {

// "Never": the time-out of a wait without limit and the period of a timer that never fires.
inline constexpr double Infinity = 1.7e308;

class VIMU_EXPORT Timer {
public:
    // Duration value that marks an infinite Timer.
    static constexpr uint64_t zTickInfinity = 0xFFFFFFFFFFFFFFFFull;
    // What a wait gets for an infinite Timer (the platform's INFINITE).
    static constexpr uint32_t zMsInfinite = 0xFFFFFFFFu;
    // The longest finite wait in milliseconds; longer finite time-outs are clamped to it
    // rather than wrapping around into a short one.
    static constexpr uint32_t zMsMaxFinite = 0xFFFFFFFEu;

    // Infinite, started now.
    Timer();
    // Negative, NaN or Infinity seconds give an infinite Timer. With started false the
    // Timer is due at once (its first isTime() is true).
    Timer(double seconds, bool started = true);
    Timer(int seconds, bool started = true) : Timer(double(seconds), started) {}
    // Duration in ticks; zTickInfinity is infinite.
    explicit Timer(uint64_t ticks, bool started);

    static Timer infinity();

    bool isInfinity() const { return zDuration == zTickInfinity; }
    // Duration in seconds (Infinity when infinite).
    double timer() const;
    // Changes the length and keeps the start.
    Timer& setTimer(double seconds);
    // Restarts the same duration from now.
    void mark();
    // Makes the Timer due at once.
    void now();

    uint64_t restTicks() const;
    double restSec() const;
    // Remaining whole milliseconds for a system wait: zMsInfinite when infinite, 0 when
    // expired, at most zMsMaxFinite otherwise.
    uint32_t restMiliSecs() const;
    bool expired() const { return restTicks() == 0; }

    uint64_t elapsedTicks() const;
    double elapsedSec() const;
    uint32_t elapsedMiliSec() const;

    // True (and restarts the period) once period ticks have passed since the start.
    bool isTime(uint64_t periodTicks);
    bool isTime(double periodSeconds);
    bool isTime();

    uint64_t duration() const { return zDuration; }
    uint64_t started() const { return zStart; }

    // The monotonic clock in ticks.
    static uint64_t tick();
    static uint64_t ticksInSec();
    // Infinity gives zTickInfinity; negative and NaN give 0; values past the tick range
    // give the longest finite duration.
    static uint64_t secsToTicks(double seconds);
    static double ticksToSec(uint64_t ticks);
    // Infinity gives zMsInfinite; finite values are clamped to [0, zMsMaxFinite].
    static uint32_t msecs(double seconds);
    static double fromMiliSec(uint32_t ms) { return ms * 0.001; }

private:
    uint64_t zDuration;
    uint64_t zStart;
};

} // namespace Vimu
