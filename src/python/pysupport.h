// Small services that the plug-in runtime and the plug-in API share: which plug-in runs
// now, the server cluster its queries go to, check-list id translation and date-times for
// Python.
//
//     setCurrentPlugin(modules);                       // around every call into its code
//     printWarning(describeCurrentPlugin("no menu"));  // "Plugin package name: reports(path /plugins/u_5): no menu"
//     int cluster = pyCurrentCluster();                // the cluster of that plug-in's universe
//
// All of them run on the GUI thread; pyFromDateTime needs the interpreter's lock.
#pragma once

#include "pypython.h"

#include <vimu/string.h>

#include <QDateTime>

#include <cstdint>

class PyModules;

// The package whose code runs now; null outside plug-in calls.
PyModules* currentPlugin();
void setCurrentPlugin(PyModules* package);

// The running plug-in's package name and folder in front of `message`; the message alone
// when no plug-in runs or its package has no name.
Vimu::String describeCurrentPlugin(const Vimu::String& message);

// The server cluster of the running plug-in's universe. Outside plug-in calls, and for a
// plug-in without a universe, it logs why and answers the connection's first cluster (-1
// while the connection has none).
int pyCurrentCluster();

// Check-list item ids between the plug-in's view (the server's) and the session's.
std::int64_t checkIdFromPlugin(std::int64_t id, int cluster);
std::int64_t checkIdToPlugin(std::int64_t id);

// A new reference to a naive datetime with the value's date and time as it holds them
// (milliseconds become microseconds), or to None for a null value. Null with a Python
// error pending when the interpreter's datetime interface cannot be imported.
PyObject* pyFromDateTime(const QDateTime& value);
// Imports the interpreter's datetime interface; false with a Python error pending.
bool pyImportDateTimeApi();
