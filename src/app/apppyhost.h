// The plug-in runtime's view of the program: its host answers from the session's server
// connection (clusters, session state), the program's temporary folder and its message boxes.
// Id translations and the current task's universe keep the runtime's defaults until the models
// that know them are part of the program.
//
// Built apart from the shell, since the runtime's headers take Qt's keywords away.
#pragma once

#include <QString>

#include <functional>

class ServerConnection;
namespace Vimu {
class Error;
}

// Installs the host; `connection` names the session's connection (null while there is none),
// `box` shows an error (kind 0) or a warning (1) under a title.
void installPythonHost(std::function<ServerConnection*()> connection,
                       std::function<void(int kind, const QString& title, const Vimu::Error& error)> box);
// Back to the runtime's host of a program that is not logged on.
void removePythonHost();
