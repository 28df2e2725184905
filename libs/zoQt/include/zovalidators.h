// Checks of the names and addresses users type: a server's DNS name or IP address, an e-mail
// address, a login, an object's name and a universe's name. Each answers a Vimu::Error instead
// of throwing one: code 0 for a valid text, code 1 with the translated message otherwise,
// which the caller shows beside the field while the dialog stays open.
//
//     const Vimu::Error check = validateName(edit->text());
//     if (check.code() != 0)
//         showError(toQString(check.msg()));
//
// Qt Core only; the patterns are built once and only read, so any thread may call these.
#pragma once

#include <vimu/error.h>

#include <QString>

Vimu::Error validateHost(const QString& host);
Vimu::Error validateEmail(const QString& email);
Vimu::Error validateLogin(const QString& login);
// Also refuses a name that begins or ends with a dot.
Vimu::Error validateName(const QString& name);
Vimu::Error validateUniverseName(const QString& name);
