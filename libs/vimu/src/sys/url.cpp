// URL values and the per-user scheme handler.
#include <vimu/url.h>

#include <vimu/error.h>
#include <vimu/log.h>
#include <vimu/stringreader.h>
#include <vimu/strnumber.h>

#include "platform/fsys.h"
#include "platform/urlscheme.h"
#include "text/strutil_p.h"

#include <string>
#include <utility>

namespace Vimu {

namespace {

// The separators searched for are 7-bit: one byte, one character each.
constexpr StrCur kOne(1);
constexpr StrCur kSchemeMark(3);

// From `from` up to `to`; an empty range of a text is the empty text, not the null one.
String slice(const String& text, const StrCur& from, const StrCur& to)
{
    if (text.isNull())
        return String();
    if (to.chars() <= from.chars())
        return String("");
    return text.part(from, to - from);
}

String tail(const String& text, const StrCur& from)
{
    return slice(text, from, text.size());
}

int hexDigit(unsigned char c) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

// ---- Construction ----

Url::Url() = default;

Url::Url(const String& text) : zSourceText(text)
{
    String rest = text;

    const StringReader scheme = text.indexOf(String("://"));
    if (scheme.is()) {
        zProtocol = slice(text, StrCur(), scheme.cur());
        rest = tail(text, scheme.cur() + kSchemeMark);
    }

    const StringReader query = rest.indexOf(Char('?'));
    if (query.is()) {
        const String args = tail(rest, query.cur() + kOne);
        rest = slice(rest, StrCur(), query.cur());
        for (const String& piece : args.split(Char('&'), 0)) {
            const StringReader eq = piece.indexOf(Char('='));
            if (!eq.is())
                throw Error(400, String("Bad arguments format: ") + piece);
            // Only the first occurrence of a name counts.
            zArgs.emplace(slice(piece, StrCur(), eq.cur()), tail(piece, eq.cur() + kOne));
        }
    }

    // The search covers the path too: an "@" there also ends a user part.
    const StringReader at = rest.indexOf(Char('@'));
    if (at.is()) {
        const String userPart = slice(rest, StrCur(), at.cur());
        rest = tail(rest, at.cur() + kOne);
        const StringReader colon = userPart.indexOf(Char(':'));
        if (colon.is()) {
            zUser = slice(userPart, StrCur(), colon.cur());
            zPassword = tail(userPart, colon.cur() + kOne);
        } else {
            zUser = userPart;
        }
    }

    const StringReader slash = rest.indexOf(Char('/'));
    if (slash.is()) {
        zResource = tail(rest, slash.cur() + kOne);
        rest = slice(rest, StrCur(), slash.cur());
    }
    zHost = rest;
    if (zResource.isEmpty())
        zResource = String("/");
}

Url::Url(const Url& other) = default;
Url::Url(Url&& other) noexcept = default;
Url& Url::operator=(const Url& other) = default;
Url& Url::operator=(Url&& other) noexcept = default;
Url::~Url() = default;

// ---- Setters ----

Url& Url::setProtocl(const String& protocol)
{
    zProtocol = protocol;
    zSourceText = String();
    return *this;
}

Url& Url::setUser(const String& user)
{
    zUser = user;
    zSourceText = String();
    return *this;
}

Url& Url::setPassword(const String& password)
{
    zPassword = password;
    zSourceText = String();
    return *this;
}

Url& Url::setHost(const String& host)
{
    zHost = host;
    zSourceText = String();
    return *this;
}

Url& Url::setResource(const String& resource)
{
    zResource = resource;
    zSourceText = String();
    return *this;
}

// ---- Queries ----

String Url::arg(const String& name) const
{
    const auto it = zArgs.find(name);
    if (it == zArgs.end())
        throw Error(Error::codeObjectIsClosed, String("Specified key has not found: ") + name);
    return it->second;
}

String Url::arg(const String& name, const String& fallback) const
{
    const auto it = zArgs.find(name);
    return it != zArgs.end() ? it->second : fallback;
}

const String& Url::asStr() const
{
    if (zSourceText.isEmpty())
        throw errObjectIsClosed("URL is empty or modified");
    return zSourceText;
}

String Url::connectAddress() const
{
    const std::size_t pieces = zHost.split(Char(':'), 0).size();
    if (pieces == 2)
        return zHost;
    if (pieces > 2)
        throw errInvalidArgument(String("Invalid URL host: ") + zHost);
    if (zProtocol.isEmpty())
        throw errInvalidArgument("Neither protocol nor port is specified");
    if (zProtocol == String("http"))
        return zHost + String(":80");
    if (zProtocol == String("https"))
        return zHost + String(":443");
    throw errInvalidArgument(String("Unknown protocol: ") + zProtocol);
}

String Url::urlDecode(const String& text)
{
    if (text.isNull())
        return String();
    const unsigned char* in = text.constData();
    const int length = text.size().bytes();
    std::string out;
    out.reserve(static_cast<std::size_t>(length));
    for (int i = 0; i < length; ++i) {
        const unsigned char c = in[i];
        if (c == '+') {
            out.push_back(' ');
            continue;
        }
        if (c != '%') {
            out.push_back(static_cast<char>(c));
            continue;
        }
        if (i + 2 >= length)
            throw errFormatError("Bad URL encode format");
        const int high = hexDigit(in[i + 1]);
        const int low = hexDigit(in[i + 2]);
        if (high < 0 || low < 0) {
            // Two hexadecimal digits and nothing else: the number reader would also take a
            // sign or a blank, which no encoder writes.
            if (in[i + 1] < 0x80 && in[i + 2] < 0x80)
                Internal::toInt(in + i + 1, StrCur(2), 16, nullptr, false);
            throw errFormatError("Bad URL encode format");
        }
        // Decoded bytes are not scanned again: "%2541" is "%41", not "A".
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    if (out.empty())
        return String("");
    return String(reinterpret_cast<const unsigned char*>(out.data()), static_cast<int>(out.size()));
}

// ---- Scheme handler ----

namespace {

// The executable's path as the system has it: the normal form of a Vimu::Path would turn
// a backslash, legal in a file name here, into a separator.
std::string myselfExe()
{
    std::string path;
    if (const int err = Platform::executablePath(path))
        throw Error::lastSysErr("myselfExePath", err);
    return path;
}

} // namespace

void urlRegisterProtoCmd(const String& scheme)
{
    Platform::registerUrlScheme(Internal::toStdString(scheme), myselfExe());
}

bool urlCheckProtoCmd(const String& scheme)
{
    try {
        return Platform::isUrlSchemeRegistered(Internal::toStdString(scheme), myselfExe());
    } catch (const Error& e) {
        printDebug(1, String("urlCheckProtoCmd"), e.formatMsg(scheme));
        return false;
    } catch (const std::exception& e) {
        printDebug(1, String("urlCheckProtoCmd"), Error(Error::codeGeneralSystemFailure, e.what()).formatMsg(scheme));
        return false;
    }
}

void urlRegisterMacHandler(void (*)(const String&))
{
}

} // namespace Vimu
