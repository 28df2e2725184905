// Errors: the well-known codes and texts, joining texts, the log rendering and the
// wrapping of system and socket failures.
#include <vimu/error.h>

#include "platform/syserror.h"

#include <cstring>
#include <string>

namespace Vimu {

namespace {

struct KnownError {
    int code;
    const char* text;
};

constexpr KnownError kKnown[] = {
    {0, "success"},
    {1, "unspecified"},
    {2, "Object not found"},
    {5, "Access is denied"},
    {38, "End-of-file reached"},
    {997, "Operation is progress"},
    {6000, "General system failure"},
    {6001, "Invalid character"},
    {6002, "Buffer too small to contain all data"},
    {6003, "Memory allocation failed"},
    {6004, "Operation timed out"},
    {6005, "Invalid argument value"},
    {6006, "Object is already opened/existed"},
    {6007, "Object is closed"},
    {6008, "String has bad format"},
    {6009, "Interrupted"},
    {6010, "Conversion failed"},
    {6011, "Session was shouted down"},
    {6012, "Feature is not supported"},
    {6013, "Out of range"},
    {6014, "Algorithm logic error"},
    {6100, "net: Connection suicided"},
    {6101, "net: get connection failed"},
    {6102, "net: connection is off line"},
    {6103, "net: limit of connection number per thread reached"},
    {6104, "net: port not specified in adress string"},
    {6105, "net: host not found"},
    {6106, "Protocol violation"},
    {6110, "Send data error"},
    {6120, "SSL IO error"},
    {6201, "xml.cfg: mandatory node or node-data missed"},
    {6202, "xml.cfg: syntax parsing error"},
    {6203, "xml.cfg: data type conversion failed"},
    {6302, "sqe.find: only one file is not threated as sequence"},
    {6303, "sqe.find: sequence format is invalid"},
    {6401, "sql.port: bind data failed"},
    {6402, "sql.port: query exec failed"},
    {6403, "sql.port: connection failed"},
    {6666, "Logic error"},
    {10035, "Network operation is progress"},
};
constexpr int kKnownCount = sizeof(kKnown) / sizeof(kKnown[0]);

// The constant errors of the table, made once (thread-safe) and only read afterwards.
const Error* knownError(int code)
{
    struct Table {
        Error errors[kKnownCount];
        Table()
        {
            for (int i = 0; i < kKnownCount; ++i)
                errors[i] = Error(kKnown[i].code, kKnown[i].text);
        }
    };
    static const Table table;
    for (int i = 0; i < kKnownCount; ++i)
        if (kKnown[i].code == code)
            return &table.errors[i];
    return nullptr;
}

const String& emptyText()
{
    static const String text("");
    return text;
}

struct WsaText {
    int code;
    const char* text;
};

constexpr WsaText kWsaTexts[] = {
    {10004, "WSAEINTR. "},
    {10009, "WSAEBADF. "},
    {10013, "WSAEACCES. "},
    {10014, "WSAEFAULT. "},
    {10022, "WSAEINVAL. "},
    {10024, "WSAEMFILE. "},
    {10035, "ERR_WOULDBLOCK. "},
    {10036, "WSAEINPROGRES. "},
    {10037, "WSAEALREAD. "},
    {10038, "WSAENOTSOC. "},
    {10039, "WSAEDESTADDRRE. "},
    {10040, "WSAEMSGSIZ. "},
    {10041, "WSAEPROTOTYP. "},
    {10042, "WSAENOPROTOOP. "},
    {10043, "WSAEPROTONOSUPPOR. "},
    {10044, "WSAESOCKTNOSUPPOR. "},
    {10045, "WSAEOPNOTSUP. "},
    {10046, "WSAEPFNOSUPPOR. "},
    {10047, "WSAEAFNOSUPPOR. "},
    {10048, "WSAEADDRINUS. "},
    {10049, "WSAEADDRNOTAVAI. "},
    {10050, "WSAENETDOW. "},
    {10051, "WSAENETUNREAC. "},
    {10052, "Network reseted. "},
    {10053, "Connection Aborted. "},
    {10054, "Connection Reseted. "},
    {10055, "WSAENOBUF. "},
    {10056, "WSAEISCON. "},
    {10057, "WSAENOTCON. "},
    {10058, "WSAESHUTDOW. "},
    {10059, "WSAETOOMANYREF. "},
    {10060, "WSAETIMEDOU. "},
    {10061, "Connection refused. "},
    {10062, "WSAELOO. "},
    {10063, "WSAENAMETOOLON. "},
    {10064, "WSAEHOSTDOW. "},
    {10065, "WSAEHOSTUNREAC. "},
    {10066, "WSAENOTEMPT. "},
    {10067, "WSAEPROCLI. "},
    {10068, "WSAEUSER. "},
    {10069, "WSAEDQUO. "},
    {10070, "WSAESTAL. "},
    {10071, "WSAEREMOT. "},
    {10109, "The servname parameter is not supported."},
    {11001, "Neither nodename nor servname provided, or not known. "},
    {11004, "No address associated with node name"},
};

const char* wsaText(int code)
{
    if (code <= 10000)
        return "Error is not in WSA scope. ";
    for (const WsaText& entry : kWsaTexts)
        if (entry.code == code)
            return entry.text;
    return "Unknown Error. ";
}

bool isSeparator(unsigned int c)
{
    switch (c) {
    case '"': case '\'': case '(': case ')': case '*': case ',': case '-': case '.': case '/':
    case ':': case ';': case '<': case '=': case '>': case '[': case '\\': case ']': case '{': case '}':
        return true;
    default:
        return false;
    }
}

// The last and the first character; Char::EndOfString for an empty text. Read the way
// String::trim reads, leniently: a stray high byte in a text counted as one-byte must not
// turn the error being built into an "Invalid character" one.
Char lastChar(const String& text)
{
    StrCur end = text.size();
    return end.bytes() > 0 ? end.prev(text.constData(), 0, false) : Char(Char::EndOfString);
}

Char firstChar(const String& text)
{
    StrCur pos;
    return text.size().bytes() > 0 ? pos.next(text.constData(), text.size().bytes(), false)
                                   : Char(Char::EndOfString);
}

// Whether two texts joined in mode 2 need no " : ": either side (whitespace aside) is empty
// or has a separator where they meet.
bool separatedAlready(const String& own, const String& added)
{
    const String ownCore = own.trimmed();
    const String addedCore = added.trimmed();
    return ownCore.isEmpty() || isSeparator(lastChar(ownCore).ucs()) || addedCore.isEmpty()
           || isSeparator(firstChar(addedCore).ucs());
}

// Texts given as character pointers are meant to be 7-bit; UTF-8 is taken as UTF-8, and
// bytes that are not text become "?" rather than a second error while building the first.
String fromPointer(const char* text)
{
    if (!text)
        return String();
    bool latin;
    const int n = Internal::strlen(text, latin);
    if (latin)
        return String(LatinConst(n, text));
    try {
        return String(text);
    } catch (const Error&) {
        std::string cleaned(text, static_cast<std::size_t>(n));
        for (char& c : cleaned)
            if (static_cast<unsigned char>(c) >= 0x80)
                c = '?';
        return String(LatinConst(n, cleaned.c_str()));
    }
}

// Likewise a code that is no character becomes "?".
String fromWide(const wchar_t* text)
{
    if (!text)
        return String();
    try {
        return String::fromWChar_t(text);
    } catch (const Error&) {
        std::wstring cleaned(text);
        for (wchar_t& c : cleaned) {
            const unsigned int code = static_cast<unsigned int>(c);
            if (code > Char::LastValidCodePoint || Char::isSurrogate(code))
                c = L'?';
        }
        return String::fromWChar_t(cleaned.c_str());
    }
}

} // namespace

// ---- Construction ----

Error::Error() noexcept : zCode(0) {}

Error::Error(int code) noexcept : zCode(code) {}

Error::Error(int code, const String& text) : zCode(code), zText(text) {}

Error::Error(int code, const char* text) : zCode(code), zText(fromPointer(text)) {}

Error::Error(int code, const wchar_t* text) : zCode(code), zText(fromWide(text)) {}

Error::Error(const String& text) : zCode(codeDefault), zText(text) {}

Error::Error(const char* text) : zCode(codeDefault), zText(fromPointer(text)) {}

Error::Error(const wchar_t* text) : zCode(codeDefault), zText(fromWide(text)) {}

// ---- Members ----

String& Error::text()
{
    if (zCode == codeNoError)
        zCode = codeDefault;
    return zText;
}

const String& Error::wellKnownErrorsText() const
{
    switch (zCode) {
    case codeNetSuicide:
    case codeNetSslIOError:
    case codeLogicError:
        return emptyText();
    case codeNetPending:
        return knownError(codePending)->msg();
    default:
        break;
    }
    const Error* known = knownError(zCode);
    return known ? known->msg() : emptyText();
}

String Error::formatMsg(const String& extra) const
{
    String result;
    if (zCode == codeNoError) {
        if (zText.isEmpty())
            return String("{Success}");
        result = zText;
        if (!extra.isEmpty())
            result << " - " << extra;
        return result;
    }
    result = "{";
    if (zCode == codeDefault) {
        if (zText.isEmpty())
            result << "unspecified}";
        else
            result << zText << "}";
    } else {
        const String& standard = wellKnownErrorsText();
        if (standard.isEmpty())
            result << "code:" << zCode << ", '" << zText << "'}";
        else if (zText.contains(standard))
            result << zText << "}";
        else
            result << "code:(" << standard << "), '" << zText << "'}";
    }
    if (!extra.isEmpty())
        result << " - " << extra;
    return result;
}

Error Error::err(ErrorCodes code)
{
    if (const Error* known = knownError(code))
        return *known;
    throw *knownError(codeLogicError);
}

// ---- Joining texts ----

void Error::appendText(const String& text, int mode)
{
    // Text added to a success makes it a failure, even when nothing is added.
    if (zCode == codeNoError)
        zCode = codeDefault;
    if (text.isEmpty())
        return;
    if (mode == 0) {
        zText.append(text);
        return;
    }
    if (zText.isEmpty()) {
        zText.append(text.trimmed());
        if (zText.isNull())
            zText = emptyText();
        return;
    }
    if (!lastChar(zText).isSpace() && !firstChar(text).isSpace())
        zText << ' ';
    if (mode == 2 && !separatedAlready(zText, text)) {
        if (!lastChar(zText).isSpace())
            zText << ' ';
        zText << ": ";
    }
    zText.append(text.trimmed());
}

Error& Error::operator<<(const String& text)
{
    appendText(text, 2);
    return *this;
}

Error& Error::operator<<(const LatinConst& text)
{
    appendText(String(text), 2);
    return *this;
}

Error& Error::operator<<(const char* text)
{
    appendText(fromPointer(text), 2);
    return *this;
}

Error& Error::operator<<(const wchar_t* text)
{
    appendText(fromWide(text), 2);
    return *this;
}

Error& Error::operator<<(Char ch)
{
    appendText(String(ch, 1), 2);
    return *this;
}

Error& Error::operator<<(Char::SpecialCharacter ch) { return *this << Char(ch); }

Error& Error::operator<<(const Error& other)
{
    const bool wasSuccess = zCode == codeNoError;
    const String otherText = other.zText; // other may be this error
    const int otherCode = other.zCode;
    appendText(otherText, 2);
    if (wasSuccess)
        zCode = otherCode;
    return *this;
}

// Numbers and booleans as String::operator<< writes them: "%d", "%.6g" for floating point,
// "true" and "false".
Error& Error::appendNumber(const String& number)
{
    appendText(number, 1);
    return *this;
}

Error& Error::operator<<(short v) { return appendNumber(String::number(v)); }
Error& Error::operator<<(unsigned short v) { return appendNumber(String::number(v)); }
Error& Error::operator<<(int v) { return appendNumber(String::number(v)); }
Error& Error::operator<<(unsigned int v) { return appendNumber(String::number(v)); }
Error& Error::operator<<(long v) { return appendNumber(String::number(v)); }
Error& Error::operator<<(unsigned long v) { return appendNumber(String::number(v)); }
Error& Error::operator<<(long long v) { return appendNumber(String::number(v)); }
Error& Error::operator<<(unsigned long long v) { return appendNumber(String::number(v)); }
Error& Error::operator<<(float v) { return appendNumber(String::number(v, "%.6g")); }
Error& Error::operator<<(double v) { return appendNumber(String::number(v, "%.6g")); }

Error& Error::operator<<(bool v) { return appendNumber(String::number(v)); }

Error Error::operator<<(const String& text) const
{
    Error copy(*this);
    copy.appendText(text, 2);
    return copy;
}

Error Error::operator<<(const LatinConst& text) const
{
    Error copy(*this);
    copy.appendText(String(text), 2);
    return copy;
}

Error Error::operator<<(const char* text) const
{
    Error copy(*this);
    copy.appendText(fromPointer(text), 2);
    return copy;
}

// ---- System and socket failures ----

Error Error::lastSysErr(const String& text, int code)
{
    const int saved = Platform::lastSystemError();
    const int system = code ? code : saved;
    Error result;
    if (system == 0) {
        result = Error(codeFormatError, "last system error is zero. Strange...");
        result.appendText(text, 2);
        return result;
    }
    // The code is an errno value, or already one of the Windows numbers that errno values
    // map to.
    int errnoValue = system;
    const char* description = Platform::systemErrorText(system);
    int resultCode = Platform::windowsErrorCode(system);
    if (!description) {
        errnoValue = Platform::errnoOfWindowsCode(system);
        description = errnoValue ? Platform::systemErrorText(errnoValue) : nullptr;
        resultCode = system;
    }
    if (description) {
        result = Error(resultCode, emptyText());
        result.appendText(String(description), 2);
    } else {
        result = Error(codeFormatError, "Format Error has encountered error. Sorry :)");
    }
    result.appendText(text, 2);
    // The caller sees the same last error again.
    Platform::setLastSystemError(description ? errnoValue : saved);
    return result;
}

Error Error::lastSysErr(const char* text, int code) { return lastSysErr(fromPointer(text), code); }

Error Error::lastNetErr(const String& text, int code)
{
    const int saved = Platform::lastSystemError();
    const int system = code ? code : saved;
    Error result;
    if (system == 0) {
        result = Error(codeFormatError, "last network error is zero. Strange.");
        result.appendText(text, 2);
        return result;
    }
    int resultCode = system;
    String description;
    if (const char* systemText = Platform::systemErrorText(system)) {
        resultCode = Platform::windowsErrorCode(system);
        description = resultCode > 10000 ? String(wsaText(resultCode)) : String(systemText);
    } else {
        description = String(wsaText(system));
    }
    result = Error(resultCode, emptyText());
    result.appendText(description, 2);
    result.appendText(text, 2);
    Platform::setLastSystemError(saved);
    return result;
}

Error Error::lastNetErr(const char* text, int code) { return lastNetErr(fromPointer(text), code); }

// ---- Subclasses ----

#define VIMU_DEFINE_ERROR_CLASS(Name, Code)                             \
    Name::Name() : Error(Error::err(Error::Code)) {}                    \
    Name::Name(const String& text) : Error(Error::Code, text) {}        \
    Name::Name(const char* text) : Error(Error::Code, text) {}

VIMU_DEFINE_ERROR_CLASS(errNoError, codeNoError)
VIMU_DEFINE_ERROR_CLASS(errDefault, codeDefault)
VIMU_DEFINE_ERROR_CLASS(errFileNotFound, codeFileNotFound)
VIMU_DEFINE_ERROR_CLASS(errAccessDenied, codeAccessDenied)
VIMU_DEFINE_ERROR_CLASS(errEOF, codeEOF)
VIMU_DEFINE_ERROR_CLASS(errPending, codePending)
VIMU_DEFINE_ERROR_CLASS(errGeneralSystemFailure, codeGeneralSystemFailure)
VIMU_DEFINE_ERROR_CLASS(errBadCharacter, codeBadCharacter)
VIMU_DEFINE_ERROR_CLASS(errBufferTooSmall, codeBufferTooSmall)
VIMU_DEFINE_ERROR_CLASS(errMemAllocFailed, codeMemAllocFailed)
VIMU_DEFINE_ERROR_CLASS(errTimeout, codeTimeout)
VIMU_DEFINE_ERROR_CLASS(errInvalidArgument, codeInvalidArgument)
VIMU_DEFINE_ERROR_CLASS(errObjectIsOpened, codeObjectIsOpened)
VIMU_DEFINE_ERROR_CLASS(errObjectIsClosed, codeObjectIsClosed)
VIMU_DEFINE_ERROR_CLASS(errFormatError, codeFormatError)
VIMU_DEFINE_ERROR_CLASS(errInterrupted, codeInterrupted)
VIMU_DEFINE_ERROR_CLASS(errTextConvert, codeTextConvert)
VIMU_DEFINE_ERROR_CLASS(errShutdown, codeShutdown)
VIMU_DEFINE_ERROR_CLASS(errNotSupported, codeNotSupported)
VIMU_DEFINE_ERROR_CLASS(errOutOfRange, codeOutOfRange)
VIMU_DEFINE_ERROR_CLASS(errLogicAlgorithm, codeLogicAlgorithm)
VIMU_DEFINE_ERROR_CLASS(errNetSuicide, codeNetSuicide)
VIMU_DEFINE_ERROR_CLASS(errNetGetConnFailed, codeNetGetConnFailed)
VIMU_DEFINE_ERROR_CLASS(errNetConnOffline, codeNetConnOffline)
VIMU_DEFINE_ERROR_CLASS(errNetMaxAttachedCliantReached, codeNetMaxAttachedCliantReached)
VIMU_DEFINE_ERROR_CLASS(errNetServicePortNotSpeciied, codeNetServicePortNotSpeciied)
VIMU_DEFINE_ERROR_CLASS(errNetHostNotFound, codeNetHostNotFound)
VIMU_DEFINE_ERROR_CLASS(errNetProtocolViolated, codeNetProtocolViolated)
VIMU_DEFINE_ERROR_CLASS(errNetSendDataError, codeNetSendDataError)
VIMU_DEFINE_ERROR_CLASS(errNetSslIOError, codeNetSslIOError)
VIMU_DEFINE_ERROR_CLASS(errXmlCfgNodeMissed, codeXmlCfgNodeMissed)
VIMU_DEFINE_ERROR_CLASS(errXmlCfgParseError, codeXmlCfgParseError)
VIMU_DEFINE_ERROR_CLASS(errXmlCfgTypeConverError, codeXmlCfgTypeConverError)
VIMU_DEFINE_ERROR_CLASS(errSeqFindOnlyOneFile, codeSeqFindOnlyOneFile)
VIMU_DEFINE_ERROR_CLASS(errSeqFindFormatInvalid, codeSeqFindFormatInvalid)
VIMU_DEFINE_ERROR_CLASS(errSQLBindError, codeSQLBindError)
VIMU_DEFINE_ERROR_CLASS(errSQLExecError, codeSQLExecError)
VIMU_DEFINE_ERROR_CLASS(errSQLConnectError, codeSQLConnectError)

#undef VIMU_DEFINE_ERROR_CLASS

} // namespace Vimu
