// PyEvent: the base of every plug-in hook payload.
//
// An operation that plug-ins may watch fills a payload of one of the subclasses with its
// event kind and the values it is about to write, and hands it to the Python session, which
// owns it from then on and deletes it through this base once the after or error hook ran.
#pragma once

struct PyEvent {
    // Stages of an event.
    enum State : int {
        Before = 0,
        After = 1,
        Failed = 2
    };

    explicit PyEvent(int kind) : kind(kind) {}
    virtual ~PyEvent() = default;

    // The event kind code (the keys of the session's event classes).
    int kind;
    int state = Before;
};
