#include <vimu/xmltree.h>

#include <vimu/xmlarray.h>

#include <vector>

namespace Vimu {

// ---- xmlNode ----

xmlNode::xmlNode(xmlContainer* parent, const String& name) : zNodeName(name), zParent(parent), zLockState(-1)
{
    if (parent)
        parent->zAddChild(this);
}

xmlNode::xmlNode(const xmlNode& other)
    : zNodeName(other.zNodeName), zParent(other.zParent), zLockState(other.zLockState)
{
}

xmlNode::~xmlNode() = default;

const String& xmlNode::xNodeName() const { return zNodeName; }

bool xmlNode::xIsEqual(const xmlNode& other) const { return xNodeType() == other.xNodeType(); }

bool xmlNode::xIsDoubleRoot() const { return zParent && zParent->xIsDoubleRoot(); }

bool xmlNode::xIsLocked() const
{
    for (const xmlNode* node = this; node; node = node->zParent)
        if (node->zLockState == 0 || node->zLockState == 1)
            return node->zLockState == 1;
    return false;
}

Path xmlNode::xFullXMLPath() const
{
    std::vector<const xmlNode*> chain;
    for (const xmlNode* node = this; node; node = node->zParent)
        chain.push_back(node);
    String text;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const xmlNode* node = *it;
        text << '/' << node->zNodeName;
        if (node->zParent && node->zParent->xNodeType() == Array)
            text << '[' << static_cast<const xmlProtoArray*>(node->zParent)->zFindElement(node) << ']';
    }
    return text.isEmpty() ? Path::root() : Path(text);
}

Error xmlNode::zErrNodeValueAbsent()
{
    static const Error absent(Error::codeXmlCfgNodeMissed, "Mandatory value absent");
    return absent;
}

// ---- xmlStruct ----

xmlStruct::xmlStruct(xmlContainer* parent, const String& name) : xmlContainer(parent, name) {}

xmlStruct::xmlStruct(xmlContainer* parent, const char* name) : xmlContainer(parent, String(name)) {}

xmlStruct::~xmlStruct() = default;

xmlStruct& xmlStruct::operator=(const xmlStruct& other)
{
    if (zChildNodes.size() != other.zChildNodes.size())
        throw errInvalidArgument("xmlStruct::operator= : zChildNodes.size() != o.zChildNodes.size()");
    return *this;
}

bool xmlStruct::xIsEqual(const xmlNode& other) const
{
    if (other.xNodeType() != Struct)
        return false;
    const auto& o = static_cast<const xmlStruct&>(other);
    if (zChildNodes.size() != o.zChildNodes.size())
        return false;
    for (std::size_t i = 0; i < zChildNodes.size(); ++i)
        if (!(*zChildNodes[i] == *o.zChildNodes[i]))
            return false;
    return true;
}

void xmlStruct::xReset()
{
    for (xmlNode* child : zChildNodes)
        child->xReset();
}

int xmlStruct::zNeedSave() const
{
    int need = -123;
    for (const xmlNode* child : zChildNodes) {
        const int n = child->zNeedSave();
        if (n > need)
            need = n;
    }
    return need;
}

void xmlStruct::zCheckValued() const
{
    for (const xmlNode* child : zChildNodes)
        child->zCheckValued();
}

void xmlStruct::zAddChild(xmlNode* child)
{
    const String& name = child->zNodeName;
    if (name.isEmpty())
        throw Error(Error::codeInvalidArgument, "XML node has empty name") << name;
    // These would break the element's tag in the file.
    const unsigned char* bytes = name.constData();
    for (int i = 0; i < name.size().bytes(); ++i) {
        const unsigned char c = bytes[i];
        if (c == '\t' || c == '\n' || c == '\r' || c == '"' || c == '&' || c == '<' || c == '>')
            throw Error(Error::codeInvalidArgument, "XML node contains special character") << name;
    }
    for (const xmlNode* existing : zChildNodes)
        if (existing->zNodeName == name)
            throw Error(Error::codeInvalidArgument, "XML node duplicated") << name;
    zChildNodes.push_back(child);
}

// ---- xmlProtoValue ----

xmlProtoValue::xmlProtoValue(xmlContainer* parent, const String& name, bool hasDefault)
    : xmlNode(parent, name), zHasDefault(hasDefault), zDefined(false), zHasGlobal(false)
{
}

bool xmlProtoValue::xIsEqual(const xmlNode& other) const
{
    return other.xNodeType() == Value && xValueType() == static_cast<const xmlProtoValue&>(other).xValueType();
}

void xmlProtoValue::xReset()
{
    zDefined = false;
    zHasGlobal = false;
}

void xmlProtoValue::zLoadValue(const String& text, int mode)
{
    if (!zFromStr(text))
        throw Error(Error::codeXmlCfgTypeConverError, String("Convert data to <%1> failed").a(xValueType()))
            << *xFullXMLPath();
    if (mode < 1) {
        zHasGlobal = true;
        zFixateGlobalState();
    }
    zDefined = true;
}

void xmlProtoValue::zLoadNull(int mode)
{
    if (zLoadAsNull() && mode < 1) {
        zHasGlobal = true;
        zFixateGlobalState();
    }
}

} // namespace Vimu
