// IdleChild: a helper program started in the background: without a shell (the arguments
// go to the program as they are), at the idle scheduling class, in a process group of its
// own, its output going to ours. The storage client runs the media review program this way.
//
//     IdleChild child({"/opt/lunvex/lunvex", "/tmp/x/list.json", "--mode", "thumb"});
//     if (!child.isRunning()) ...
//     child.terminate();                       // the whole group
//
// Raises the system error "Spawn failed: <program>" when the program cannot be started.
// One thread drives an object.
#pragma once

#include <vimu/string.h>

#include <sys/types.h>

#include <vector>

class IdleChild {
public:
    explicit IdleChild(const std::vector<Vimu::String>& args);
    // A child still running is ended with its group.
    ~IdleChild();
    IdleChild(const IdleChild&) = delete;
    IdleChild& operator=(const IdleChild&) = delete;

    bool isRunning();
    void terminate();
    pid_t pid() const { return zPid; }

private:
    pid_t zPid = -1;
    bool zEnded = false;
};
