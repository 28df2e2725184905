// The configuration tree: every configuration record of the system is a class whose members
// are nodes of this tree, and the tree mirrors one XML document.
//
// A record derives from xmlStruct (a nested record), xmlRoot or xmlDoubleRoot (a record kept
// in files, <vimu/xmlroot.h>). Its constructor declares every member with the record as the
// container and the member's XML key, and for values an optional default; a value declared
// without a default is mandatory (reading, storing or comparing it before it was loaded or
// set throws 6201 "Mandatory value absent" with its path).
//
//     struct Proxy : Vimu::xmlStruct {
//         Proxy(Vimu::xmlContainer* parent, const Vimu::String& name)
//             : xmlStruct(parent, name), host(this, "host"), port(this, "port", 1080) {}
//         Vimu::xmlString host;                          // mandatory
//         Vimu::xmlInt port;                             // default 1080
//     };
//     struct MainConf : Vimu::xmlDoubleRoot {
//         MainConf() : xmlDoubleRoot("pellora", false, "PELLORA_MAIN_CONF", ""),
//                      proxy(this, "proxy"), tags(this, "tags/tag", false) {}
//         Proxy proxy;
//         Vimu::xmlArray<Vimu::xmlString> tags;          // <tags><tag>..</tag></tags>
//     };
//
// Member keys must be unique within a record and must not hold a tab, a line feed, a
// carriage return, '"', '&', '<' or '>' (6005 from the constructor). The structure keeps its
// children in declaration order, which is the order they are written in; it does not own
// them. A record is used by one thread at a time, its owner's; nothing here locks.
//
// Copies: a value may be copied (the copy stays outside any record); structures, roots and
// arrays cannot be copy-constructed, since a member-wise copy would still point into the
// original. Assignment between two records of one class copies every value (the source's
// mandatory values must be set).
#pragma once

#include <vimu/error.h>
#include <vimu/global.h>
#include <vimu/path.h>
#include <vimu/string.h>

#include <vector>

namespace Vimu {

class xmlContainer;
class xmlStruct;
class xmlProtoArray;
class xmlRoot;
class ConfigParser;
template <class T> class xmlArray;

class VIMU_EXPORT xmlNode {
public:
    enum NodeType : int { Value = 0, Struct = 1, Array = 2 };

    virtual const String& xNodeName() const;
    virtual NodeType xNodeType() const = 0;
    virtual ~xmlNode();
    // The same kind of node with equal contents; names are not compared. Written a == b:
    // the operators below call it, so that two records of different classes compare
    // without C++20 finding the comparison both ways round.
    virtual bool xIsEqual(const xmlNode& other) const;
    // Values back to their defaults, undefined and without global state; arrays emptied.
    // Locks stay.
    virtual void xReset() = 0;
    // Whether the tree's root is an xmlDoubleRoot.
    virtual bool xIsDoubleRoot() const;

    // A node's identity (name, parent, lock) is not assignable.
    xmlNode& operator=(const xmlNode&) { return *this; }

    // Own lock, else the nearest parent's; not locked when nobody on the way has one.
    bool xIsLocked() const;
    // "/config/tags/tag[2]": for error texts.
    Path xFullXMLPath() const;

protected:
    xmlNode(xmlContainer* parent, const String& name);
    // Name, parent and lock; the copy is not registered with the parent.
    xmlNode(const xmlNode& other);

    // 1: must be written; 0: nothing to write; -1: equals its global state.
    virtual int zNeedSave() const = 0;
    // Throws 6201 with the path of the first mandatory value that was never set.
    virtual void zCheckValued() const = 0;
    // Appends the node's XML at `indent` tabs; the schema form shows types and defaults.
    virtual void zStoreNode(int indent, String& out, bool schema, bool force) const = 0;

    // 6201 "Mandatory value absent".
    static Error zErrNodeValueAbsent();

    String zNodeName;
    xmlContainer* zParent;
    // -1 inherit, 0 unlocked, 1 locked; set only by the reader from a "Lock" attribute.
    int zLockState;

    friend class xmlStruct;
    friend class xmlProtoArray;
    template <class T> friend class xmlArray;
    friend class xmlRoot;
    friend class ConfigParser;
};

inline bool operator==(const xmlNode& a, const xmlNode& b) { return a.xIsEqual(b); }
inline bool operator!=(const xmlNode& a, const xmlNode& b) { return !a.xIsEqual(b); }

class VIMU_EXPORT xmlContainer : public xmlNode {
protected:
    using xmlNode::xmlNode;
    // Called by every node constructed inside this container.
    virtual void zAddChild(xmlNode* child) = 0;

    friend class xmlNode;
};

class VIMU_EXPORT xmlStruct : public xmlContainer {
public:
    xmlStruct(xmlContainer* parent, const String& name);
    xmlStruct(xmlContainer* parent, const char* name);
    xmlStruct(const xmlStruct&) = delete;
    ~xmlStruct() override;
    // Checks that both have as many children; the values are copied by the record's own
    // member-wise assignment, which calls this first.
    xmlStruct& operator=(const xmlStruct& other);

    NodeType xNodeType() const override { return Struct; }
    bool xIsEqual(const xmlNode& other) const override;
    void xReset() override;

protected:
    int zNeedSave() const override;
    void zCheckValued() const override;
    void zStoreNode(int indent, String& out, bool schema, bool force) const override;
    // Refuses empty, duplicate and XML-breaking names (6005).
    void zAddChild(xmlNode* child) override;

    // Declaration order; the children are members of the record, not owned here.
    std::vector<xmlNode*> zChildNodes;

    friend class ConfigParser;
};

class VIMU_EXPORT xmlProtoValue : public xmlNode {
public:
    NodeType xNodeType() const override { return Value; }
    // Another value of the same type name; the typed comparison is xmlValue's.
    bool xIsEqual(const xmlNode& other) const override;
    void xReset() override;

    bool xHasGlobal() const { return zHasGlobal; }
    bool xIsDefined() const { return zDefined; }
    // "int32", "string"...
    virtual String xValueType() const = 0;

protected:
    xmlProtoValue(xmlContainer* parent, const String& name, bool hasDefault);
    xmlProtoValue(const xmlProtoValue& other) = default;

    // Text to the current value; false (value unchanged) when the text is not one.
    virtual bool zFromStr(const String& text) = 0;
    virtual String zToStr() const = 0;
    virtual String zDefaultStr() const = 0;
    // The global value becomes the current one.
    virtual void zFixateGlobalState() = 0;
    // An element with no text at all; true when the value took it (only strings do).
    virtual bool zLoadAsNull() { return false; }

    // Loads one level's text: 6203 "Convert data to <type> failed" with the path when the
    // text is not a value of the type; at a global level (mode below 1) the value becomes
    // global. The reader has decided already that the node may take the level's text.
    void zLoadValue(const String& text, int mode);
    // zLoadAsNull for the reader, with the same global rule.
    void zLoadNull(int mode);

    void zStoreNode(int indent, String& out, bool schema, bool force) const override;

    bool zHasDefault;
    bool zDefined;
    bool zHasGlobal;

    friend class ConfigParser;
};

namespace Internal {

// Value equality of the configuration tree.
template <class T> bool xmlSameValue(const T& a, const T& b) { return a == b; }

} // namespace Internal

// A value of type T with its default, its current value and its global value (the value
// that the global level of a double root gave it).
template <class T> class xmlValue : public xmlProtoValue {
public:
    using ValueType = T;

    // Mandatory: no default.
    xmlValue(xmlContainer* parent, const String& key) : xmlProtoValue(parent, key, false), zDefault(), zValue(), zGlobal() {}
    xmlValue(xmlContainer* parent, const char* key) : xmlValue(parent, String(key)) {}
    xmlValue(xmlContainer* parent, const String& key, const T& defaultValue)
        : xmlProtoValue(parent, key, true), zDefault(defaultValue), zValue(defaultValue), zGlobal()
    {
    }
    xmlValue(xmlContainer* parent, const char* key, const T& defaultValue) : xmlValue(parent, String(key), defaultValue) {}
    // Name, parent, lock, flags and the three values; not registered with the parent.
    xmlValue(const xmlValue& other) = default;
    xmlValue(xmlValue&& other) : xmlValue(static_cast<const xmlValue&>(other)) {}

    // The source must be set; this value becomes defined.
    xmlValue& operator=(const xmlValue& other)
    {
        other.zCheckValued();
        if (this != &other)
            zValue = other.zValue;
        zDefined = true;
        return *this;
    }
    xmlValue& operator=(xmlValue&& other) { return *this = static_cast<const xmlValue&>(other); }
    // The same as xSet.
    xmlValue& operator=(const T& value)
    {
        xSet(value);
        return *this;
    }

    // The current value; 6201 when a mandatory value was never set.
    const T& xGet() const
    {
        zCheckValued();
        return zValue;
    }
    // Locks bind only the files, never the program.
    void xSet(const T& value)
    {
        zValue = value;
        zDefined = true;
    }
    const T& xDefault() const { return zDefault; }
    // The current value without the mandatory check.
    operator const T&() const { return zValue; }
    const T& operator*() const { return zValue; }

    bool xIsEqual(const xmlNode& other) const override
    {
        if (!xmlProtoValue::xIsEqual(other))
            return false;
        const auto& o = static_cast<const xmlValue&>(other);
        zCheckValued();
        o.zCheckValued();
        return Internal::xmlSameValue(zValue, o.zValue);
    }
    void xReset() override
    {
        xmlProtoValue::xReset();
        zValue = zDefault;
        zGlobal = T();
    }

protected:
    // `==` on purpose: a double holding NaN never equals anything, so it is always written.
    int zNeedSave() const override
    {
        if (zHasGlobal)
            return Internal::xmlSameValue(zValue, zGlobal) ? -1 : 1;
        return !zHasDefault || !Internal::xmlSameValue(zValue, zDefault) ? 1 : 0;
    }
    void zCheckValued() const override
    {
        if (!zHasDefault && !zDefined)
            throw zErrNodeValueAbsent() << *xFullXMLPath();
    }
    void zFixateGlobalState() override { zGlobal = zValue; }

    T zDefault;
    T zValue;
    T zGlobal;
};

} // namespace Vimu
