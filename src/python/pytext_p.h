// Texts between Qt and the base library inside the Python runtime: both sides are UTF-8
// underneath, so the conversions only copy bytes.
#pragma once

#include <vimu/string.h>

#include <QByteArray>
#include <QString>

inline Vimu::String toVimu(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return Vimu::String::fromUtf8(utf8.constData(), static_cast<int>(utf8.size()));
}

inline QString toQString(const Vimu::String& text)
{
    if (text.isEmpty())
        return QString();
    return QString::fromUtf8(reinterpret_cast<const char*>(text.constData()), text.size().bytes());
}
