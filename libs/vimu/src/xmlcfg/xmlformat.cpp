// The text form of the configuration tree: the writer (zStoreNode of every node kind), the
// reader (ConfigParser) and the loading of one level from a text or a file.
#include "xmlcfg/xmlcfg_p.h"

#include <vimu/file.h>
#include <vimu/xmlvalue.h>

#include <cstring>
#include <memory>

namespace Vimu {

namespace {

const char* const kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
// Files above this size are refused rather than read into memory.
constexpr std::int64_t kMaxFileSize = 134217727;

void appendTabs(String& out, int count)
{
    static const String tabs(Char('\t'), 64);
    while (count > 0) {
        const int n = count < 64 ? count : 64;
        out << tabs.left(n);
        count -= n;
    }
}

// A character that XML 1.0 has no way to carry, or bytes that are no UTF-8 at all: a file
// holding one could never be read back, so the value is refused before anything is written.
[[noreturn]] void throwUnwritable(const xmlNode& node, const String& what)
{
    Error e(Error::codeInvalidArgument, "xmlConfig. Value holds a character that XML cannot carry:");
    e << what << *node.xFullXMLPath();
    throw e;
}

String codePoint(unsigned int code) { return String("U+%1").a(code, "%04X"); }

String badByte(unsigned int byte) { return String("byte 0x%1").a(byte, "%02X"); }

// Checks the value text and tells whether it needs a CDATA section.
bool scanValueText(const xmlNode& node, const unsigned char* p, int n)
{
    bool cdata = false;
    int i = 0;
    while (i < n) {
        const unsigned int c = p[i];
        if (c < 0x80) {
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
                throwUnwritable(node, codePoint(c));
            if (c == '\t' || c == '\n' || c == '\r' || c == '"' || c == '&' || c == '<' || c == '>')
                cdata = true;
            ++i;
            continue;
        }
        int length;
        unsigned int low = 0x80, high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0)
                low = 0xA0;  // overlong
            else if (c == 0xED)
                high = 0x9F; // surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0)
                low = 0x90;
            else if (c == 0xF4)
                high = 0x8F; // above U+10FFFF
        } else {
            throwUnwritable(node, badByte(c));
        }
        if (i + length > n)
            throwUnwritable(node, badByte(c));
        for (int k = 1; k < length; ++k) {
            const unsigned int b = p[i + k];
            if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF))
                throwUnwritable(node, badByte(b));
        }
        // U+FFFE and U+FFFF are no characters.
        if (c == 0xEF && p[i + 1] == 0xBF && (p[i + 2] == 0xBE || p[i + 2] == 0xBF))
            throwUnwritable(node, codePoint(0xFFC0u | (p[i + 2] & 0x3Fu)));
        i += length;
    }
    return cdata;
}

// The text inside CDATA. A "]]>" would end the section, so it is split over two sections;
// a carriage return would come back as a line feed (XML normalises line ends even inside
// CDATA), so it goes between two sections as a character reference.
void appendCData(String& out, const String& text)
{
    const unsigned char* p = text.constData();
    const int n = text.size().bytes();
    out << "<![CDATA[";
    StrCur runStart, pos;
    const auto flush = [&]() {
        if (pos.bytes() > runStart.bytes())
            out << text.part(runStart, pos - runStart);
    };
    while (pos.bytes() < n) {
        const unsigned char c = p[pos.bytes()];
        if (c == ']' && pos.bytes() + 2 < n && p[pos.bytes() + 1] == ']' && p[pos.bytes() + 2] == '>') {
            flush();
            out << "]]]]><![CDATA[>";
            pos += StrCur(3);
            runStart = pos;
            continue;
        }
        if (c == '\r') {
            flush();
            out << "]]>&#13;<![CDATA[";
            pos += StrCur(1);
            runStart = pos;
            continue;
        }
        // Whole characters: continuation bytes count no character.
        pos = (c & 0xC0) == 0x80 ? pos + StrCur(0, 1) : pos + StrCur(1);
    }
    flush();
    out << "]]>";
}

} // namespace

// ---- Writer ----

void xmlStruct::zStoreNode(int indent, String& out, bool schema, bool force) const
{
    if (indent != 0 && !schema) {
        if (xIsLocked() || (!force && zNeedSave() < 1))
            return;
    }
    appendTabs(out, indent);
    out << '<' << zNodeName << ">\n";
    for (const xmlNode* child : zChildNodes)
        child->zStoreNode(indent + 1, out, schema, false);
    appendTabs(out, indent);
    out << "</" << zNodeName << ">\n";
}

void xmlProtoValue::zStoreNode(int indent, String& out, bool schema, bool force) const
{
    if (schema) {
        appendTabs(out, indent);
        out << '<' << zNodeName << " type=\"" << xValueType();
        if (zHasDefault)
            out << "\"><!--" << zDefaultStr() << "--></" << zNodeName << ">\n";
        else
            out << "\" />\n";
        return;
    }
    if (xIsLocked() || (!force && zNeedSave() < 1))
        return;
    const String text = zToStr();
    const bool cdata = scanValueText(*this, text.constData(), text.isNull() ? 0 : text.size().bytes());
    appendTabs(out, indent);
    out << '<' << zNodeName << '>';
    if (cdata)
        appendCData(out, text);
    else
        out << text;
    out << "</" << zNodeName << ">\n";
}

void xmlProtoArray::zStoreNode(int indent, String& out, bool schema, bool force) const
{
    if (schema) {
        appendTabs(out, indent);
        out << '<' << zNodeName << " type=\"array\">\n";
        appendTabs(out, indent + 1);
        out << "<array_element_example> <!-- remove <element_example> node to use example element-->\n\n";
        // An element of its own, outside the lists: printing a schema changes nothing.
        const std::unique_ptr<xmlNode> example(zNewElement());
        example->zStoreNode(indent + 1, out, true, false);
        out << '\n';
        appendTabs(out, indent + 1);
        out << "</array_element_example>\n";
        appendTabs(out, indent);
        out << "</" << zNodeName << ">\n";
        return;
    }
    if (xIsLocked() || (!force && zNeedSave() < 1))
        return;
    appendTabs(out, indent);
    out << '<' << zNodeName << ">\n";
    const int size = xSize();
    for (int i = xIsAccumalative() ? xGlobalElementCount() : 0; i < size; ++i) {
        if (const xmlNode* element = zConstElement(i)) {
            element->zStoreNode(indent + 1, out, false, true);
        } else {
            appendTabs(out, indent + 1);
            out << '<' << zElementName << "/>\n";
        }
    }
    appendTabs(out, indent);
    out << "</" << zNodeName << ">\n";
}

String xmlRoot::xStoreToString() const
{
    zCheckValued();
    String out(kDeclaration);
    zStoreNode(0, out, false, false);
    return out;
}

String xmlRoot::xSchema(const String& header) const
{
    String out(kDeclaration);
    out << header;
    zStoreNode(0, out, true, false);
    return out;
}

// ---- Reader ----

ConfigParser::ConfigParser(xmlRoot& root, int mode) : zMode(mode), zHasText(false)
{
    zStack.push_back(zEntryFor(&root));
}

void ConfigParser::clearLocks(xmlNode& node)
{
    // Array elements need none: the reset that begins every load deletes them.
    node.zLockState = -1;
    if (node.xNodeType() == xmlNode::Struct)
        for (xmlNode* child : static_cast<xmlStruct&>(node).zChildNodes)
            clearLocks(*child);
}

namespace {

// Expat's 0-terminated name against a node's. Names are short and hold no 0 byte, so a plain
// loop stops at the first difference, the end of Expat's name included.
bool sameName(const String& nodeName, const char* name)
{
    const unsigned char* own = nodeName.constData();
    const int n = nodeName.size().bytes();
    for (int i = 0; i < n; ++i)
        if (static_cast<unsigned char>(name[i]) != own[i])
            return false;
    return name[n] == 0;
}

} // namespace

ConfigParser::Entry ConfigParser::zEntryFor(xmlNode* node) const
{
    const bool parentLocked = !zStack.empty() && zStack.back().lockedBefore;
    if (!node)
        return Entry{nullptr, 0, -1, parentLocked};
    // The state before this level changed it: a node met twice has its first state kept.
    int state = node->zLockState;
    for (const auto& [changed, earlier] : zEarlierLocks) {
        if (changed == node) {
            state = earlier;
            break;
        }
    }
    const bool locked = state == 0 || state == 1 ? state == 1 : parentLocked;
    return Entry{node, 0, node->xNodeType(), locked};
}

xmlNode* ConfigParser::zChildOf(Entry& entry, const char* name)
{
    const std::vector<xmlNode*>& children = static_cast<xmlStruct*>(entry.node)->zChildNodes;
    if (entry.nextChild < children.size() && sameName(children[entry.nextChild]->zNodeName, name))
        return children[entry.nextChild++];
    for (std::size_t i = 0; i < children.size(); ++i) {
        if (sameName(children[i]->zNodeName, name)) {
            entry.nextChild = i + 1;
            return children[i];
        }
    }
    return nullptr;
}

void ConfigParser::zSetLock(xmlNode* node, int lock)
{
    bool known = false;
    for (const auto& entry : zEarlierLocks)
        known = known || entry.first == node;
    if (!known)
        zEarlierLocks.emplace_back(node, node->zLockState);
    node->zLockState = lock;
}

void ConfigParser::zStartElement(const String& name, const String& value, int lock)
{
    zStartElementRaw(name.isNull() ? "" : name.utf8(), value.utf8(), lock);
}

void ConfigParser::zStartElementRaw(const char* name, const char* value, int lock)
{
    zClearText();
    Entry& top = zStack.back();
    xmlNode* chosen = nullptr;
    if (!top.node) {
        // Inside an element the tree does not know.
    } else if (zStack.size() == 1) {
        chosen = top.node; // the document element, whatever its name
    } else if (top.type == xmlNode::Struct) {
        chosen = zChildOf(top, name);
    } else if (top.type == xmlNode::Array) {
        auto* array = static_cast<xmlProtoArray*>(top.node);
        if (sameName(array->zElementName, name) && (zMode == 0 || !top.lockedBefore))
            chosen = array->zAppendToCurrent();
    }
    zStack.push_back(zEntryFor(chosen));
    if (!chosen)
        return;
    if (lock == 0 || lock == 1)
        zSetLock(chosen, lock);
    const Entry& entry = zStack.back();
    if (entry.type == xmlNode::Value) {
        zHasText = true;
        if (value)
            zText = String(value);
    } else if (entry.type == xmlNode::Array && chosen->xIsDoubleRoot()) {
        auto* array = static_cast<xmlProtoArray*>(chosen);
        // An array that an earlier level locked keeps what it has: no reset, no switch.
        if (zMode == 0) {
            array->zMarkGlobal();
        } else if (!entry.lockedBefore) {
            if (zMode < 0) {
                array->xReset();
                array->zMarkGlobal();
            } else {
                array->zSwitchToLocal(false);
            }
        }
    }
}

void ConfigParser::zCharacterDataRaw(const char* text, int length)
{
    if (!zWantsText())
        return;
    zHasText = true;
    if (zText.isNull())
        zText = checkedText(text, length);
    else
        zText << checkedText(text, length);
}

void ConfigParser::zCharacterData(String text)
{
    if (!zWantsText())
        return;
    zHasText = true;
    if (zText.isNull())
        zText = std::move(text);
    else
        zText << text;
}

void ConfigParser::zEndElement(const String&)
{
    const Entry& top = zStack.back();
    if (top.type == xmlNode::Value && zHasText && (zMode == 0 || !top.lockedBefore)) {
        auto* value = static_cast<xmlProtoValue*>(top.node);
        if (zText.isNull())
            value->zLoadNull(zMode);
        else
            value->zLoadValue(zText, zMode);
    }
    zClearText();
    zStack.pop_back();
}

// ---- Loading ----

void xmlRoot::zLoadXMLData(const String& textOrPath, bool fromText, int mode)
{
    ConfigParser parser(*this, mode);
    if (fromText) {
        const int length = textOrPath.isNull() ? 0 : textOrPath.size().bytes();
        if (!parser.parse(reinterpret_cast<const char*>(textOrPath.constData()), length))
            throw Error(Error::codeXmlCfgParseError, parser.errorText(String("-")));
        return;
    }
    const Path path(textOrPath);
    try {
        File file(path, File::omRead | File::omSequentialScan | File::omShareRead | File::omShareWrite
                            | File::omShareDelete);
        const std::int64_t size = file.size();
        if (size > kMaxFileSize)
            throw errBufferTooSmall("zLoadXMLData. fileSize too big");
        if (size == 0) {
            // Expat's own message for a document without an element.
            if (!parser.parse("", 0))
                throw Error(Error::codeXmlCfgParseError, parser.errorText(*path));
            return;
        }
        char* buffer = static_cast<char*>(parser.buffer(static_cast<int>(size)));
        if (!buffer)
            throw errMemAllocFailed("zLoadXMLData");
        unsigned int got = 0;
        while (got < static_cast<unsigned int>(size)) {
            const unsigned int n = file.read(buffer + got, static_cast<unsigned int>(size) - got);
            if (n == 0)
                break; // the file shrank meanwhile; parse what is there
            got += n;
        }
        file.close();
        if (!parser.parseBuffer(static_cast<int>(got)))
            throw Error(Error::codeXmlCfgParseError, parser.errorText(*path));
    } catch (Error& e) {
        e << ". file: " << *path;
        throw;
    }
}

void xmlRoot::zLoadData(const String& textOrPath, bool fromText)
{
    try {
        ConfigParser::clearLocks(*this);
        xReset();
        zLoadXMLData(textOrPath, fromText, 1);
        zCheckValued();
        if (!fromText)
            zLoadPath = Path(textOrPath);
    } catch (...) {
        xReset();
        throw;
    }
}

void xmlRoot::xLoadFromString(const String& text) { zLoadData(text, true); }

} // namespace Vimu
