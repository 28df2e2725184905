#include <vimu/xmlarray.h>

#include <vimu/log.h>
#include <vimu/stringreader.h>

#include "xmlcfg/xmlcfg_p.h"

namespace Vimu {

namespace {

// The node's name: the key's part before the first slash. The rest is checked here, before
// the node registers with its parent.
String arrayName(const String& key)
{
    const StringReader slash = key.indexOf(Char('/'));
    if (!slash.is())
        throw Error(Error::codeInvalidArgument, "xmlArray name has no splitter '/'") << key;
    return key.part(StrCur(), slash);
}

String elementName(const String& key)
{
    const StringReader slash = key.indexOf(Char('/'));
    return key.part(slash.cur() + StrCur(1), key.size() - slash.cur() - StrCur(1));
}

} // namespace

xmlProtoArray::xmlProtoArray(xmlContainer* parent, const String& key, bool accumulative)
    : xmlContainer(parent, arrayName(key)), zElementName(elementName(key)), zAccumulative(accumulative),
      zHasGlobal(false)
{
}

xmlProtoArray::~xmlProtoArray() = default;

bool xmlProtoArray::xIsEqual(const xmlNode& other) const
{
    if (other.xNodeType() != Array)
        return false;
    const auto& o = static_cast<const xmlProtoArray&>(other);
    const int size = xSize();
    if (o.xSize() != size)
        return false;
    for (int i = 0; i < size; ++i) {
        const xmlNode* a = zConstElement(i);
        const xmlNode* b = o.zConstElement(i);
        if (!a || !b) {
            if (a != b)
                return false;
        } else if (!(*a == *b)) {
            return false;
        }
    }
    return true;
}

void xmlProtoArray::xResize(int count)
{
    while (xSize() < count)
        xInsert(xSize());
    if (count >= 0)
        while (xSize() > count)
            xErase(xSize() - 1);
}

void xmlProtoArray::zCheckValued() const
{
    const int size = xSize();
    for (int i = 0; i < size; ++i)
        if (const xmlNode* element = zConstElement(i))
            element->zCheckValued();
}

void xmlProtoArray::zCheckIndex(int index, bool forWrite, bool forInsert) const
{
    const int size = xSize();
    // The end is a place to insert at, never an element to read or change.
    if (index < 0 || index > size || (index == size && !forInsert))
        throw errOutOfRange(String("xmlArray index %1 of %2").a(index).a(size)) << *xFullXMLPath();
    if (forWrite && xIsAccumalative() && index < xGlobalElementCount() && xIsDoubleRoot())
        zErrElementLocked(index);
}

int xmlProtoArray::zActiveIndex(int index, bool forInsert) const
{
    zCheckIndex(index, true, forInsert);
    return xIsAccumalative() ? index - xGlobalElementCount() : index;
}

bool xmlProtoArray::zRenew(xmlNode& element) noexcept
{
    try {
        element.xReset();
        ConfigParser::clearLocks(element);
        return true;
    } catch (const Error& e) {
        try {
            printDebug(1, String("xmlConfig. An array element could not be reset: ") << e.msg());
        } catch (...) {
            // Nothing left to tell it with; the element is deleted all the same.
        }
    } catch (...) {
        // Not one of ours: the element is deleted, which is what a reset did anyway.
    }
    return false;
}

void xmlProtoArray::zErrElementLocked(int index)
{
    throw Error(Error::codeAccessDenied, "Access to global array elements is denied. Index: ") << index;
}

} // namespace Vimu
