// Text crossings between Qt and the base library on the server road.
//
// Requests, catalogue texts and log lines are Qt text; values, errors and log calls are
// the base library's. Both sides are UTF-8 underneath, so the crossing never loses text.
//
//     Vimu::printWarning(qStringToVimuString(query->dump(false)));
//     QString text = vimuStringToQString(error.msg());
#pragma once

#include <vimu/string.h>

#include <QByteArray>
#include <QString>

// A null QString gives an empty text, so that a missing Qt text never reads as the null
// string on the other side.
inline Vimu::String qStringToVimuString(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return Vimu::String::fromUtf8(utf8.constData(), static_cast<int>(utf8.size()));
}

// The null string gives a null QString.
inline QString vimuStringToQString(const Vimu::String& text)
{
    if (text.isNull())
        return QString();
    return QString::fromUtf8(reinterpret_cast<const char*>(text.constData()), text.size().bytes());
}
