// Text passing between the base library and Qt. Vimu::String is UTF-8 and QString UTF-16;
// every crossing in the widget library goes through these two, so that a null or empty
// text stays what it was on both sides.
//
//     label->setText(toQString(brand.name.xGet()));
//     brand.name.xSet(toVimuString(edit->text()));
#pragma once

#include <vimu/string.h>

#include <QString>

inline QString toQString(const Vimu::String& text)
{
    if (text.isEmpty())
        return QString();
    return QString::fromUtf8(reinterpret_cast<const char*>(text.constData()), text.size().bytes());
}

inline Vimu::String toVimuString(const QString& text)
{
    if (text.isEmpty())
        return Vimu::String();
    const QByteArray utf8 = text.toUtf8();
    return Vimu::String(reinterpret_cast<const unsigned char*>(utf8.constData()), static_cast<int>(utf8.size()));
}

// The name the records of the tab widget and the administration pages use; a null text gives
// the empty string.
inline Vimu::String qStringToVimuString(const QString& text) { return toVimuString(text); }
