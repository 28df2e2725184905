// Vimu::ExpadParser: one Expat parser whose events arrive as virtual calls with Vimu::String
// texts. The configuration reader and the XML-RPC message parsers derive from it.
//
// A derived class implements the four events and feeds the document in one final call:
//
//     class Names : public Vimu::ExpadParser {
//         void zStartElement(const Vimu::String& name, const Vimu::String&, int) override { names << name; }
//         void zEndElement(const Vimu::String&) override {}
//         void zCharacterData(Vimu::String) override {}
//         void zComment(Vimu::String) override {}
//     };
//     Names p;
//     if (!p.parse(text.utf8(), text.size().bytes()))
//         throw Vimu::Error(6202, p.errorText("-"));
//
// The document is always read as UTF-8, whatever its declaration says. Of the attributes
// only "Value" (its text reaches zStartElement) and "Lock" (read as a boolean) are kept;
// the configuration format is their only user. A Vimu::Error thrown by an event handler
// stops the parse at once and leaves parse() unchanged; nothing crosses Expat's own frames.
// One parser reads one document.
#pragma once

#include <vimu/error.h>
#include <vimu/global.h>
#include <vimu/string.h>

#include <exception>

struct XML_ParserStruct;

namespace Vimu {

class VIMU_EXPORT ExpadParser {
public:
    // Throws errGeneralSystemFailure "Expad parses create failed" when Expat cannot start.
    ExpadParser();
    virtual ~ExpadParser();
    ExpadParser(const ExpadParser&) = delete;
    ExpadParser& operator=(const ExpadParser&) = delete;

    // Expat's own input buffer of `length` bytes, for the caller to fill and then hand to
    // parseBuffer; a null pointer when Expat has no memory for it.
    void* buffer(int length);
    // Parses `length` bytes of the buffer above as the whole document. False when Expat
    // rejects it (errorText says why); an error of an event handler is thrown instead.
    bool parseBuffer(int length);
    // The same for a document held by the caller.
    bool parse(const char* data, int length);

    // Why the last parse failed: Expat's message ("<NULL>" when it has none), "\nline: "
    // with the line, a line feed and the source name.
    String errorText(const String& source) const;

protected:
    // `value` is the "Value" attribute's text (the null string without one); `lock` is -1
    // without a "Lock" attribute, else 1 or 0.
    virtual void zStartElement(const String& name, const String& value, int lock) = 0;
    virtual void zEndElement(const String& name) = 0;
    // Expat may hand one text over in several pieces; CDATA sections come the same way.
    virtual void zCharacterData(String text) = 0;
    virtual void zComment(String text) = 0;
    // Whether zCharacterData would use text that arrived now; a reader that keeps only the
    // text of some elements spares the copy of every other text (the line breaks and
    // indents between elements, mostly).
    virtual bool zWantsText() const { return true; }
    // Whether zEndElement looks at the name; one that does not gets the null string.
    virtual bool zWantsEndName() const { return true; }
    // The same two events with Expat's own texts: `name` and `value` 0-terminated (`value`
    // null without a "Value" attribute), `text` of `length` bytes, all UTF-8 that Expat has
    // checked. The defaults make Strings of them and call the events above; a reader that
    // matches names itself overrides these and spares a String per element.
    virtual void zStartElementRaw(const char* name, const char* value, int lock);
    virtual void zCharacterDataRaw(const char* text, int length);
    // A String of `length` bytes of such checked UTF-8, counted without checking again.
    static String checkedText(const char* text, int length);

private:
    // The C callbacks; each catches everything and stops the parser on an error.
    static void onStart(void* self, const char* name, const char** attributes);
    static void onEnd(void* self, const char* name);
    static void onText(void* self, const char* text, int length);
    static void onComment(void* self, const char* text);
    // Keeps the first error of a handler and stops the parse.
    void zStop(std::exception_ptr error) noexcept;
    // Rethrows a handler's error after the parse call returned; else Expat's verdict.
    bool zFinish(int status);

    XML_ParserStruct* zParser;
    std::exception_ptr zHandlerError;
};

} // namespace Vimu
