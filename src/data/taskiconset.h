// TaskIconSet: the session's task-state icons, owned by the cache manager. The icons come with
// the delegates that paint them; the set is in place so that its owner has it from the start.
#pragma once

class TaskIconSet {
public:
    TaskIconSet() = default;
    virtual ~TaskIconSet() = default;
    TaskIconSet(const TaskIconSet&) = delete;
    TaskIconSet& operator=(const TaskIconSet&) = delete;
};
