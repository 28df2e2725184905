#include "ifaceDurno/hashtext.h"

#include <vimu/error.h>

tcrypt::Hash hashFromText(const Vimu::String& text)
{
    const int length = text.isNull() ? 0 : text.size().bytes();
    if (length == 64)
        return tcrypt::Hash(text, Vimu::Base16);
    // The length checks of the hexadecimal and the Base64 readers name the form that the
    // length cannot be.
    Vimu::binImportNeededLen(Vimu::Base16, length);
    Vimu::binImportNeededLen(Vimu::Base64Alt, length);
    // A 44-character Base64 text would decode to 33 bytes' room and was never a form the
    // server or the plug-ins send: refused with the others.
    Vimu::Error refused(Vimu::Error::codeInvalidArgument, "Invalid hash string");
    refused << text;
    throw refused;
}

Vimu::String convertHashText(const Vimu::String& text, Vimu::BinBase base)
{
    return hashFromText(text).asStr(base);
}

Vimu::String hashText(const tcrypt::Hash& hash)
{
    return hash.asStr(Vimu::Base16);
}

Vimu::String formatArg(const Vimu::String& pattern, const Vimu::String& value)
{
    return pattern.a(value, 0, Vimu::Char::Space);
}
