// What the connection's source files share: its translated texts, the conversions between
// the base library's and Qt's strings, and its information lines.
#pragma once

#include "engine/vimuqt.h"

#include <vimu/log.h>
#include <vimu/netaddr.h>

#include <QCoreApplication>
#include <QString>

namespace ConnectionPrivate {

inline QString tr(const char* text)
{
    return QCoreApplication::translate("ServerConnection", text);
}

inline QString qs(const Vimu::String& text)
{
    return vimuStringToQString(text);
}

inline Vimu::String vs(const QString& text)
{
    return qStringToVimuString(text);
}

inline void info(const QString& text)
{
    Vimu::printInfo(vs(text));
}

// The host of an address text host:port, and its port when asked; raises the address
// splitter's error for another shape.
inline QString hostOf(const QString& address, int* port = nullptr)
{
    return qs(Vimu::IpAddr::splitAddrStr(vs(address), port));
}

} // namespace ConnectionPrivate
