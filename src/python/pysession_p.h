// What the session's sources share: the scope of a pass into plug-in code and the way a
// failed plug-in call becomes an error.
#pragma once

#include "pyloader.h"
#include "pysession.h"
#include "pysupport.h"
#include "pytext_p.h"

#include <vimu/error.h>
#include <vimu/string.h>

#include <QCoreApplication>

// A pass into plug-in code makes plug-ins current one after another; when it ends, however
// it ends, the plug-in that ran before it runs again (none at the outermost level). It is
// found again by its id: a nested pass may have replaced its set.
class PySession::RunningScope {
public:
    explicit RunningScope(PySession& session) : zSession(session)
    {
        if (PyModules* running = currentPlugin()) {
            zOuter = running->pluginId();
            zHadOuter = true;
        }
    }
    ~RunningScope() { setCurrentPlugin(zHadOuter ? zSession.packages.value(zOuter) : nullptr); }
    RunningScope(const RunningScope&) = delete;
    RunningScope& operator=(const RunningScope&) = delete;

private:
    PySession& zSession;
    QString zOuter;
    bool zHadOuter = false;
};

// The session when there is one; never makes one.
PySession* pySessionIfAny();

// Throws the pending Python exception as an error (code 0 when there is none, or when the
// plug-in stopped quietly).
[[noreturn]] void throwPythonError();

// A log line about a plug-in function (%1) of a module (%2), the running plug-in in front.
inline Vimu::String moduleLine(const char* pattern, const QString& function, const QString& module)
{
    return describeCurrentPlugin(Vimu::String(pattern).a(toVimu(function)).a(toVimu(module)));
}

// Texts of the session's message boxes.
inline QString pySessionText(const char* text)
{
    return QCoreApplication::translate("PySession", text);
}
