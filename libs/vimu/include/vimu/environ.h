// Vimu::Environ: a process environment as a map of names to values.
//
// Child processes get their environment from one; the log output and the process launch
// read variables (TEMP, PATH...) through one filled from the running process.
//
//     Vimu::Environ env(true);                  // this process's environment
//     Vimu::String path = env.value("Path");    // PATH: exact name first, then any case
//     env.add("TK_MOLB_WORK_DIR", "/srv/work");
//
// Names keep their case, so http_proxy and HTTP_PROXY stay two variables; a lookup takes
// the exact name first and any case after that (see Vimu::VarMap). Values are kept byte for
// byte as the process has them.
#pragma once

#include <vimu/global.h>
#include <vimu/varmap.h>

namespace Vimu {

class VIMU_EXPORT Environ : public VarMap {
public:
    // Empty; with `current` filled at once from this process's environment.
    explicit Environ(bool current = false);

    // Adds this process's environment; `flags` are VarMap's substitution flags, passed to
    // add for every variable. Entries that are not name=value, or whose text is not
    // UTF-8, are not variables anyone can name here and are left out.
    void appendCurrent(int flags = 0);
};

} // namespace Vimu
