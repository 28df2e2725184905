// The logging front and the debug report channel.
#include <vimu/log.h>

#include "core/vimu_p.h"

#include <cstdio>

namespace Vimu {

namespace {

// A report must come out whatever bytes it is given: text that does not convert is taken
// one byte per character.
String byteText(const char* text)
{
    String result;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        result << Char(static_cast<unsigned int>(*p));
    return result;
}

String localText(const char* text)
{
    if (!text || !*text)
        return String("");
    try {
        return String::fromLocalMultiByte(text);
    } catch (const Error&) {
        return byteText(text);
    }
}

String sourceText(const char* text)
{
    if (!text || !*text)
        return String("");
    try {
        return String::fromUtf8(text);
    } catch (const Error&) {
        return byteText(text);
    }
}

// The message in the local encoding for standard error; a text that cannot be converted is
// written as it is.
void writeLocal(FILE* stream, const String& text)
{
    if (text.isEmpty())
        return;
    try {
        const Buffer<char, 256> local = text.toLocalMultiByte();
        fputs(local.constData(), stream);
    } catch (const Error&) {
        fwrite(text.constData(), 1, size_t(text.size().bytes()), stream);
    }
}

void reportToStdErr(bool note, const char* source, int line, const String& message, const char* extra)
{
    if (note) {
        fputs("// ", stderr);
    } else {
        fprintf(stderr, "+ASSERT %s(%i): ", source ? source : "", line);
    }
    writeLocal(stderr, message);
    fprintf(stderr, " %s\n", extra ? extra : "");
    fflush(stderr);
}

} // namespace

OutLog& out()
{
    if (!Internals::internals)
        throw errObjectIsClosed("!Internals::internals");
    return Internals::internals->log;
}

// Start-up and shutdown run while no other library thread does, so reading the pointer
// without a lock is sound here.
#define VIMU_FRONT(Call)                                  \
    do {                                                  \
        if (Internals* internals = Internals::internals)  \
            internals->log.Call;                          \
    } while (false)

void printDebug(int level, const String& text) { VIMU_FRONT(printDebug(level, text)); }
void printDebug(int level, const String& head, const String& text) { VIMU_FRONT(printDebug(level, head, text)); }
void printDebug(int level, const String& head, int line, const String& text)
{
    VIMU_FRONT(printDebug(level, head, line, text));
}

void printInfo(const String& text) { VIMU_FRONT(printInfo(text)); }
void printInfo(const String& head, const String& text) { VIMU_FRONT(printInfo(head, text)); }
void printInfo(const String& head, int line, const String& text) { VIMU_FRONT(printInfo(head, line, text)); }

void printWarning(const String& text) { VIMU_FRONT(printWarning(text)); }
void printWarning(const String& head, const String& text) { VIMU_FRONT(printWarning(head, text)); }
void printWarning(const String& head, int line, const String& text) { VIMU_FRONT(printWarning(head, line, text)); }
void printWarning(const Error& error, const String& text) { VIMU_FRONT(printWarning(error, text)); }
void printWarning(const String& head, const Error& error, const String& text)
{
    VIMU_FRONT(printWarning(head, error, text));
}
void printWarning(const String& head, int line, const Error& error, const String& text)
{
    VIMU_FRONT(printWarning(head, line, error, text));
}
void printWarning(const wchar_t* text) { VIMU_FRONT(printWarning(text)); }

void printError(const String& text) { VIMU_FRONT(printError(text)); }
void printError(const String& head, const String& text) { VIMU_FRONT(printError(head, text)); }
void printError(const String& head, int line, const String& text) { VIMU_FRONT(printError(head, line, text)); }
void printError(const Error& error, const String& text) { VIMU_FRONT(printError(error, text)); }
void printError(const String& head, const Error& error, const String& text)
{
    VIMU_FRONT(printError(head, error, text));
}
void printError(const String& head, int line, const Error& error, const String& text)
{
    VIMU_FRONT(printError(head, line, error, text));
}
void printError(const wchar_t* text) { VIMU_FRONT(printError(text)); }

#undef VIMU_FRONT

} // namespace Vimu

using Vimu::Internals;
using Vimu::String;

bool vimuDbgReport(bool note, const char* source, int line, const char* message, const char* extra)
{
    if (Internals* internals = Internals::internals) {
        String joined = Vimu::localText(message);
        joined << Vimu::localText(extra);
        if (note) {
            internals->log.printDebug(-1, joined);
            return false;
        }
        internals->log.printDebug(-2, Vimu::localText(source), line, joined);
    }
    // The message is already in the local encoding.
    if (note)
        fprintf(stderr, "// %s %s\n", message ? message : "", extra ? extra : "");
    else
        fprintf(stderr, "+ASSERT %s(%i): %s %s\n", source ? source : "", line, message ? message : "",
                extra ? extra : "");
    fflush(stderr);
    return !note;
}

bool vimuDbgReport(bool note, const char* source, int line, const String& message, const char* extra)
{
    Internals* internals = Internals::internals;
    if (!internals) {
        Vimu::reportToStdErr(note, source, line, message, extra);
        return note;
    }
    String joined = message;
    joined << Vimu::localText(extra);
    if (note)
        internals->log.printDebug(-1, joined);
    else
        internals->log.printDebug(-2, Vimu::sourceText(source), line, joined);
    return note;
}
