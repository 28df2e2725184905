#include <vimu/expatparser.h>

#include <vimu/strnumber.h>

#include "text/strutil_p.h"

#include <expat.h>

#include <cstring>

namespace Vimu {

namespace {

// Expat hands over 0-terminated UTF-8 that it has checked already. Names and most values
// are 7-bit: measured a word at a time, they need no count of characters.
String fromExpat(const char* text) { return String(text); }

} // namespace

String ExpadParser::checkedText(const char* text, int length)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    return String(bytes, StrCur(Internal::countChars(bytes, 0, length), length));
}

void ExpadParser::zStartElementRaw(const char* name, const char* value, int lock)
{
    zStartElement(fromExpat(name), value ? fromExpat(value) : String(), lock);
}

void ExpadParser::zCharacterDataRaw(const char* text, int length) { zCharacterData(checkedText(text, length)); }

ExpadParser::ExpadParser() : zParser(XML_ParserCreate("UTF-8"))
{
    if (!zParser)
        throw errGeneralSystemFailure("Expad parses create failed");
    XML_SetUserData(zParser, this);
    XML_SetElementHandler(zParser, &ExpadParser::onStart, &ExpadParser::onEnd);
    XML_SetCharacterDataHandler(zParser, &ExpadParser::onText);
    XML_SetCommentHandler(zParser, &ExpadParser::onComment);
}

ExpadParser::~ExpadParser() { XML_ParserFree(zParser); }

void* ExpadParser::buffer(int length) { return XML_GetBuffer(zParser, length); }

bool ExpadParser::parseBuffer(int length)
{
    XML_SetUserData(zParser, this);
    return zFinish(XML_ParseBuffer(zParser, length, 1));
}

bool ExpadParser::parse(const char* data, int length)
{
    XML_SetUserData(zParser, this);
    return zFinish(XML_Parse(zParser, data, length, 1));
}

String ExpadParser::errorText(const String& source) const
{
    const XML_LChar* message = XML_ErrorString(XML_GetErrorCode(zParser));
    String text(message ? message : "<NULL>");
    text << "\nline: " << static_cast<unsigned long long>(XML_GetCurrentLineNumber(zParser)) << '\n' << source;
    return text;
}

void ExpadParser::zStop(std::exception_ptr error) noexcept
{
    if (!zHandlerError)
        zHandlerError = error;
    XML_StopParser(zParser, XML_FALSE);
}

bool ExpadParser::zFinish(int status)
{
    if (zHandlerError) {
        std::exception_ptr error = zHandlerError;
        zHandlerError = nullptr;
        std::rethrow_exception(error);
    }
    return status == XML_STATUS_OK;
}

void ExpadParser::onStart(void* self, const char* name, const char** attributes)
{
    auto* parser = static_cast<ExpadParser*>(self);
    // Expat may still deliver an event or two after a stop; the parse is over by then.
    if (parser->zHandlerError)
        return;
    try {
        const char* value = nullptr;
        int lock = -1;
        for (const char** a = attributes; a && a[0]; a += 2) {
            if (std::strcmp(a[0], "Value") == 0) {
                value = a[1];
            } else if (std::strcmp(a[0], "Lock") == 0) {
                const String text = fromExpat(a[1]);
                lock = Internal::toBool(text.constData(), text.size(), nullptr) ? 1 : 0;
            }
        }
        parser->zStartElementRaw(name, value, lock);
    } catch (...) {
        parser->zStop(std::current_exception());
    }
}

void ExpadParser::onEnd(void* self, const char* name)
{
    auto* parser = static_cast<ExpadParser*>(self);
    if (parser->zHandlerError)
        return;
    try {
        parser->zEndElement(parser->zWantsEndName() ? fromExpat(name) : String());
    } catch (...) {
        parser->zStop(std::current_exception());
    }
}

void ExpadParser::onText(void* self, const char* text, int length)
{
    auto* parser = static_cast<ExpadParser*>(self);
    if (parser->zHandlerError || !parser->zWantsText())
        return;
    try {
        parser->zCharacterDataRaw(text, length);
    } catch (...) {
        parser->zStop(std::current_exception());
    }
}

void ExpadParser::onComment(void* self, const char* text)
{
    auto* parser = static_cast<ExpadParser*>(self);
    if (parser->zHandlerError)
        return;
    try {
        parser->zComment(fromExpat(text));
    } catch (...) {
        parser->zStop(std::current_exception());
    }
}

} // namespace Vimu
