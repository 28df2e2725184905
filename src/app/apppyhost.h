// The plug-in runtime's view of the program: its host answers from the session's server
// connection (clusters, session state), the program's temporary folder and its message boxes.
// Ids are translated by the connection's server interface; the current task's universe keeps the
// runtime's default until the views that know it are part of the program.
//
// Built apart from the shell, since the runtime's headers take Qt's keywords away.
#pragma once

#include <QString>

#include <functional>

class CacheManager;
class IFaceDurno;
class ServerConnection;
namespace Vimu {
class Error;
}

// Installs the host; `connection` names the session's connection (null while there is none),
// `box` shows an error (kind 0) or a warning (1) under a title, `cache` names the session's task
// cache (null while there is none), `storage` the file-storage client (null while there is none).
void installPythonHost(std::function<ServerConnection*()> connection,
                       std::function<void(int kind, const QString& title, const Vimu::Error& error)> box,
                       std::function<CacheManager*()> cache = {}, std::function<IFaceDurno*()> storage = {});
// Back to the runtime's host of a program that is not logged on.
void removePythonHost();
