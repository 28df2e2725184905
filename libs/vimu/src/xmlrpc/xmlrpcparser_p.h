// The tree builder behind RequestParser and ResponseParser: Expat events in, the method
// name and the fault and params roots out. Lives only inside a parser's constructor.
#pragma once

#include <vimu/cowbuffer.h>
#include <vimu/expatparser.h>
#include <vimu/ref.h>
#include <vimu/string.h>
#include <vimu/variant.h>
#include <vimu/xmlrpcvalue.h>

#include <vector>

namespace Vimu {
namespace XmlRpc {

class XmlRpcParser : public ExpadParser {
public:
    // Element kinds; the ones above kindValue are the scalar types.
    enum Kind : int {
        kindUnknown = 1,
        kindMethodResponse = 2,
        kindMethodCall = 3,
        kindMethodName = 4,
        kindFault = 5,
        kindParams = 6,
        kindParam = 7,
        kindNil = 8,
        kindArray = 9,
        kindData = 10,
        kindStruct = 11,
        kindMember = 12,
        kindName = 13,
        kindValue = 1000,
        kindInt = 1001,
        kindBase64 = 1002,
        kindBoolean = 1003,
        kindDateTime = 1004,
        kindDouble = 1005,
        kindString = 1006
    };

    // More open elements than any real message needs. The tree is freed recursively, and a
    // network thread's stack must survive freeing whatever a peer managed to send.
    static constexpr int maxDepth = 256;

    XmlRpcParser();

    // Reads the whole message in one call; Expat's refusal throws 6202 with its description,
    // a handler's error is thrown as it is.
    void run(const Buffer<char, 1024>& message);

    const String& methodName() const noexcept { return zMethodName; }
    // Empty when the message had no such element.
    const Ref<Entry>& faultRoot() const noexcept { return zFaultRoot; }
    const Ref<Entry>& paramsRoot() const noexcept { return zParamsRoot; }

    // The value of a scalar element's text.
    static Variant scalarValueFromStr(int kind, const String& text);

protected:
    void zStartElement(const String& name, const String& value, int lock) override;
    void zEndElement(const String& name) override;
    void zCharacterData(String text) override;
    void zComment(String) override {}

private:
    struct Frame {
        int zKind;
        Ref<Entry> zEntry;
    };

    static int kindOf(const String& name);
    static bool isScalarKind(int kind) noexcept { return kind > kindValue; }
    // The innermost open element that holds an entry; null when none does.
    Entry* nearestEntry() const;
    // Hands a finished value to its container.
    void attach(const Ref<Entry>& entry);
    void resetText();

    std::vector<Frame> zStack;
    // Open elements of unknown names; everything inside one is skipped.
    int zUnknownOpen;
    String zText;
    String zMethodName;
    Ref<Entry> zFaultRoot;
    Ref<Entry> zParamsRoot;
};

} // namespace XmlRpc
} // namespace Vimu
