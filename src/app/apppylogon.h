// The plug-ins' log-on step of the after-login: a plug-in in use that defines "logon" runs it.
// Built with the plug-in host, apart from the shell, since the runtime's headers take Qt's
// keywords away.
//
//     pythonLogon(warn);          // after every login, once the registry follows the server
#pragma once

#include <QString>

#include <functional>

namespace Vimu {
class Error;
}

// Without a plug-in in use (the file-share module aside) no Python starts for it. A failure is
// shown through `warn` under the title "Python logon"; the login goes on.
void pythonLogon(const std::function<void(const QString& title, const Vimu::Error& error)>& warn);
