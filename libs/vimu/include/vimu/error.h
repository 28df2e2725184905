// The one failure value of the system: a numeric code and a text.
//
// Functions return an Error (code 0 means success) or throw one by value, to be caught by
// reference to Vimu::Error. Each well-known code has a subclass (errTimeout,
// errObjectIsClosed...) that fixes the code and supplies the standard text; every handler
// for Vimu::Error catches the subclasses too. Several operations throw the base class with
// a well-known code, so handlers test the code rather than the type.
//
//     throw Vimu::errTimeout("MutexLocker.lock");
//     throw Vimu::Error(6005, "Bad port") << port;          // "Bad port 8080"
//     catch (const Vimu::Error& e) { log(e.formatMsg()); }  // "{code:(Invalid argument value), 'Bad port 8080'}"
//
// Texts are built up with <<, which joins the parts with readable separators: "Can't open"
// << "file" gives "Can't open : file", a text that ends in a separator such as ':' takes
// the next part after one space, numbers follow after one space. Adding text to a success
// turns it into code 1.
//
// System failures are wrapped with lastSysErr (errno, mapped to the Windows numbers that
// callers compare) and socket failures with lastNetErr.
#pragma once

#include <vimu/char.h>
#include <vimu/global.h>
#include <vimu/string.h>

namespace Vimu {

class VIMU_EXPORT Error {
public:
    // The well-known codes; err() accepts exactly these.
    enum ErrorCodes : int {
        codeNoError = 0,
        codeDefault = 1,
        codeFileNotFound = 2,
        codeAccessDenied = 5,
        codeEOF = 38,
        codePending = 997,
        codeGeneralSystemFailure = 6000,
        codeBadCharacter = 6001,
        codeBufferTooSmall = 6002,
        codeMemAllocFailed = 6003,
        codeTimeout = 6004,
        codeInvalidArgument = 6005,
        codeObjectIsOpened = 6006,
        codeObjectIsClosed = 6007,
        codeFormatError = 6008,
        codeInterrupted = 6009,
        codeTextConvert = 6010,
        codeShutdown = 6011,
        codeNotSupported = 6012,
        codeOutOfRange = 6013,
        codeLogicAlgorithm = 6014,
        codeNetSuicide = 6100,
        codeNetGetConnFailed = 6101,
        codeNetConnOffline = 6102,
        codeNetMaxAttachedCliantReached = 6103,
        codeNetServicePortNotSpeciied = 6104,
        codeNetHostNotFound = 6105,
        codeNetProtocolViolated = 6106,
        codeNetSendDataError = 6110,
        codeNetSslIOError = 6120,
        codeXmlCfgNodeMissed = 6201,
        codeXmlCfgParseError = 6202,
        codeXmlCfgTypeConverError = 6203,
        codeSeqFindOnlyOneFile = 6302,
        codeSeqFindFormatInvalid = 6303,
        codeSQLBindError = 6401,
        codeSQLExecError = 6402,
        codeSQLConnectError = 6403,
        codeLogicError = 6666,
        codeNetPending = 10035
    };

    // Code 0, null text.
    Error() noexcept;
    // The given code, null text.
    Error(int code) noexcept;
    Error(int code, const String& text);
    // A 0-terminated text (7-bit, or UTF-8 where bytes that are not text read as "?"); a
    // null pointer gives the null text.
    Error(int code, const char* text);
    // A wide text (UTF-32 here).
    Error(int code, const wchar_t* text);
    // Code 1 with the given text.
    Error(const String& text);
    Error(const char* text);
    Error(const wchar_t* text);

    Error(const Error&) = default;
    Error(Error&&) noexcept = default;
    Error& operator=(const Error&) = default;
    Error& operator=(Error&&) noexcept = default;

    operator int() const noexcept { return zCode; }
    int code() const noexcept { return zCode; }
    // True when the text is not empty.
    bool operator~() const noexcept { return !zText.isEmpty(); }
    bool isDefaultCode() const noexcept { return zCode == codeDefault; }
    const String& msg() const noexcept { return zText; }
    // The text for writing; a success (code 0) becomes code 1 first.
    String& text();
    // The standard text of this error's code; empty for codes outside the table and for
    // 6100, 6120 and 6666; 10035 gives the text of 997.
    const String& wellKnownErrorsText() const;
    // The bracketed rendering of log lines, e.g. "{Operation timed out} - while reading".
    String formatMsg(const String& extra = String()) const;

    // An Error with the given well-known code and its standard text; any other value throws
    // the "Logic error" error (6666).
    static Error err(ErrorCodes code);
    // The system's description of `code` (errno when 0), then the caller's text. The code is
    // mapped to the Windows numbers that callers compare (ENOENT 2, EACCES 5, EEXIST 183...).
    static Error lastSysErr(const String& text = String(), int code = 0);
    static Error lastSysErr(const char* text, int code = 0);
    // As lastSysErr for socket failures; socket codes come out as their WSA numbers
    // (ECONNREFUSED 10061...) with their descriptions.
    static Error lastNetErr(const String& text = String(), int code = 0);
    static Error lastNetErr(const char* text, int code = 0);

    // Appending changes this error in place and returns it.
    Error& operator<<(const String& text);
    Error& operator<<(const LatinConst& text);
    Error& operator<<(const char* text);
    Error& operator<<(const wchar_t* text);
    Error& operator<<(Char ch);
    Error& operator<<(Char::SpecialCharacter ch);
    // Its text; a success takes the other's code too.
    Error& operator<<(const Error& other);
    Error& operator<<(short v);
    Error& operator<<(unsigned short v);
    Error& operator<<(int v);
    Error& operator<<(unsigned int v);
    Error& operator<<(long v);
    Error& operator<<(unsigned long v);
    Error& operator<<(long long v);
    Error& operator<<(unsigned long long v);
    // "%.6g"
    Error& operator<<(float v);
    Error& operator<<(double v);
    Error& operator<<(bool v);
    // Read-only forms: this error stays, a copy with the text appended is returned.
    Error operator<<(const String& text) const;
    Error operator<<(const LatinConst& text) const;
    Error operator<<(const char* text) const;

private:
    // Mode 0: as it is; mode 1: a space between; mode 2: a space, and " : " unless one side
    // already has a separator.
    void appendText(const String& text, int mode);
    // A number's (or boolean's) text, in mode 1.
    Error& appendNumber(const String& number);

    int zCode;
    String zText;
};

// One subclass per well-known code: no arguments give the code and its standard text, a
// text replaces the standard text.
#define VIMU_DECLARE_ERROR_CLASS(Name)              \
    struct VIMU_EXPORT Name : public Error {        \
        Name();                                     \
        Name(const String& text);                   \
        Name(const char* text);                     \
    };

VIMU_DECLARE_ERROR_CLASS(errNoError)
VIMU_DECLARE_ERROR_CLASS(errDefault)
VIMU_DECLARE_ERROR_CLASS(errFileNotFound)
VIMU_DECLARE_ERROR_CLASS(errAccessDenied)
VIMU_DECLARE_ERROR_CLASS(errEOF)
VIMU_DECLARE_ERROR_CLASS(errPending)
VIMU_DECLARE_ERROR_CLASS(errGeneralSystemFailure)
VIMU_DECLARE_ERROR_CLASS(errBadCharacter)
VIMU_DECLARE_ERROR_CLASS(errBufferTooSmall)
VIMU_DECLARE_ERROR_CLASS(errMemAllocFailed)
VIMU_DECLARE_ERROR_CLASS(errTimeout)
VIMU_DECLARE_ERROR_CLASS(errInvalidArgument)
VIMU_DECLARE_ERROR_CLASS(errObjectIsOpened)
VIMU_DECLARE_ERROR_CLASS(errObjectIsClosed)
VIMU_DECLARE_ERROR_CLASS(errFormatError)
VIMU_DECLARE_ERROR_CLASS(errInterrupted)
VIMU_DECLARE_ERROR_CLASS(errTextConvert)
VIMU_DECLARE_ERROR_CLASS(errShutdown)
VIMU_DECLARE_ERROR_CLASS(errNotSupported)
VIMU_DECLARE_ERROR_CLASS(errOutOfRange)
VIMU_DECLARE_ERROR_CLASS(errLogicAlgorithm)
VIMU_DECLARE_ERROR_CLASS(errNetSuicide)
VIMU_DECLARE_ERROR_CLASS(errNetGetConnFailed)
VIMU_DECLARE_ERROR_CLASS(errNetConnOffline)
VIMU_DECLARE_ERROR_CLASS(errNetMaxAttachedCliantReached)
VIMU_DECLARE_ERROR_CLASS(errNetServicePortNotSpeciied)
VIMU_DECLARE_ERROR_CLASS(errNetHostNotFound)
VIMU_DECLARE_ERROR_CLASS(errNetProtocolViolated)
VIMU_DECLARE_ERROR_CLASS(errNetSendDataError)
VIMU_DECLARE_ERROR_CLASS(errNetSslIOError)
VIMU_DECLARE_ERROR_CLASS(errXmlCfgNodeMissed)
VIMU_DECLARE_ERROR_CLASS(errXmlCfgParseError)
VIMU_DECLARE_ERROR_CLASS(errXmlCfgTypeConverError)
VIMU_DECLARE_ERROR_CLASS(errSeqFindOnlyOneFile)
VIMU_DECLARE_ERROR_CLASS(errSeqFindFormatInvalid)
VIMU_DECLARE_ERROR_CLASS(errSQLBindError)
VIMU_DECLARE_ERROR_CLASS(errSQLExecError)
VIMU_DECLARE_ERROR_CLASS(errSQLConnectError)

#undef VIMU_DECLARE_ERROR_CLASS

} // namespace Vimu
