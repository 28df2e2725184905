// Name and address validators.
#include "zovalidators.h"

#include "zovalues.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("QObject", text);
}

// Case-sensitive patterns, compiled with the program and kept for the whole run.
const QRegularExpression kHostPattern(QStringLiteral(R"re(^([^\\/#:?&'",|+]+)$)re"));
const QRegularExpression kEmailPattern(QStringLiteral(
    R"re(^[a-z0-9_%+\-]+(?:\.[a-z0-9_%+\-]+)*@(?:[a-z0-9](?:[a-z0-9-]*[a-z0-9])?\.)+[a-z0-9](?:[a-z0-9-]*[a-z0-9])?$)re"));
const QRegularExpression kLoginPattern(QStringLiteral(R"re(^([a-z0-9\-_.@]+)$)re"));
const QRegularExpression kNamePattern(QStringLiteral(R"re(^([^\\/"':\?|*<>]+)$)re"));
const QRegularExpression kUniversePattern(QStringLiteral(R"re(^([.\-_\p{L}\s\d]+)$)re"));

Vimu::Error failure(const QString& message)
{
    return Vimu::Error(Vimu::Error::codeDefault, toVimuString(message));
}

Vimu::Error check(const QString& text, const char* emptyMessage, const QRegularExpression& pattern,
                  const QString& failMessage)
{
    if (text.isEmpty())
        return failure(tr(emptyMessage));
    if (!pattern.match(text).hasMatch())
        return failure(failMessage);
    return Vimu::Error();
}

} // namespace

Vimu::Error validateHost(const QString& host)
{
    return check(host, "DNS name or IP address is empty", kHostPattern,
                 tr("DNS name or IP address is incorrect.\n%1 symbols are not allowed")
                     .arg(QStringLiteral("\\ / # : ? & ' \" , + |")));
}

Vimu::Error validateEmail(const QString& email)
{
    return check(email, "Email is empty", kEmailPattern, tr("Email address is incorrect"));
}

Vimu::Error validateLogin(const QString& login)
{
    return check(login, "Login is empty", kLoginPattern, tr("Login is incorrect"));
}

Vimu::Error validateName(const QString& name)
{
    if (name.isEmpty())
        return failure(tr("Name is empty"));
    // Both placeholders at once: a name that holds "%2" stays as it was typed.
    const QString message =
        tr("%1 - Name is incorrect.\n%2 symbols are not allowed and name cannot begin or end with a dot.")
            .arg(name, QStringLiteral("\\ / \" ' : ? | * < >"));
    if (name.startsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char('.')) || !kNamePattern.match(name).hasMatch())
        return failure(message);
    return Vimu::Error();
}

Vimu::Error validateUniverseName(const QString& name)
{
    return check(name, "Universe name is empty", kUniversePattern,
                 tr("Universe name is incorrect.\nOnly letters, digits, space, %1 and \".\" are allowed")
                     .arg(QStringLiteral("\"_\", \"-\"")));
}
