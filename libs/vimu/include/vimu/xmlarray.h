// Arrays of the configuration tree: a variable number of records or values of one type.
//
// An array is declared with the key "<array name>/<element name>" and a merge flag:
//
//     Vimu::xmlArray<Vimu::xmlString> tags(this, "tags/tag", false);   // <tags><tag>a</tag>...</tags>
//     Vimu::xmlArray<Server> servers(this, "servers/server", true);
//     tags.xAppend().xSet("urgent");
//     for (int i = 0; i < servers.xSize(); ++i) use(servers[i].host.xGet());
//
// The element type is an xmlStruct record or a value class, constructible from (container,
// name); value elements are mandatory until set.
//
// Under an xmlDoubleRoot an array keeps two lists: the elements of the global level (the
// defaults text and the global file) and the user's own (the personal file and every change
// made by the program). A replacing array (flag false) shows the user's list once it exists;
// the first change copies the global elements into it. An accumulative array (flag true)
// shows the global elements followed by the user's, and the global ones cannot be changed
// (5 "Access to global array elements is denied. Index: "). Only the user's part is stored.
// Outside a double root an array is one plain list.
#pragma once

#include <vimu/error.h>
#include <vimu/global.h>
#include <vimu/string.h>
#include <vimu/xmltree.h>

#include <utility>
#include <vector>

namespace Vimu {

class VIMU_EXPORT xmlProtoArray : public xmlContainer {
public:
    xmlProtoArray(const xmlProtoArray&) = delete;
    ~xmlProtoArray() override;

    NodeType xNodeType() const override { return Array; }
    // Another array of the same size whose elements equal these one by one.
    bool xIsEqual(const xmlNode& other) const override;

    // Global elements shown before the user's: accumulative and loaded at a global level.
    bool xIsAccumalative() const { return zHasGlobal && zAccumulative; }
    bool xHasGlobal() const { return zHasGlobal; }
    const String& xElementName() const { return zElementName; }

    virtual int xSize() const = 0;
    // A new element before `index` (0..xSize()).
    virtual void xInsert(int index) = 0;
    virtual void xErase(int index) = 0;
    virtual void xSwap(int a, int b) = 0;
    // The user's list is the current one.
    virtual bool xHasLocal() const = 0;
    virtual int xGlobalElementCount() const = 0;
    // Appends new elements, or (for a count of 0 or more) erases the last ones.
    void xResize(int count);

protected:
    // `key` is "<name>/<element name>"; 6005 "xmlArray name has no splitter '/'" without a
    // slash.
    xmlProtoArray(xmlContainer* parent, const String& key, bool accumulative);

    // Index of an element node; -1 when it is not one of this array's.
    virtual int zFindElement(const xmlNode* node) const = 0;
    // Makes the user's list current (under a double root only); with `copy`, a replacing
    // array starts it with copies of the global elements.
    virtual void zSwitchToLocal(bool copy) = 0;
    virtual xmlNode* zAppendToCurrent() = 0;
    // An element below xSize(); may be null (an empty slot).
    virtual xmlNode* zElement(int index) = 0;
    virtual const xmlNode* zConstElement(int index) const = 0;
    // A new element outside the lists, for the schema's example.
    virtual xmlNode* zNewElement() const = 0;

    // Elements belong to the lists, not to the child registry.
    void zAddChild(xmlNode*) override {}
    void zCheckValued() const override;
    void zStoreNode(int indent, String& out, bool schema, bool force) const override;

    // The position in the current list of an index over the whole array, checked for a
    // change (an insertion may use the index xSize()).
    int zActiveIndex(int index, bool forInsert = false) const;
    // errOutOfRange outside 0..xSize()-1 (0..xSize() with `forInsert`); for a write, code 5
    // on a global element of an accumulative array.
    void zCheckIndex(int index, bool forWrite, bool forInsert = false) const;
    [[noreturn]] static void zErrElementLocked(int index);
    // Under a double root: the reader met the array at a global level (mode 0 or -1).
    void zMarkGlobal() { zHasGlobal = true; }
    // Makes an element that a reset dropped as good as a new one, for the next element the
    // array needs: values back to their defaults, arrays emptied, locks back to "inherit".
    // False when that failed; the element is then deleted instead.
    static bool zRenew(xmlNode& element) noexcept;

    String zElementName;
    bool zAccumulative;
    bool zHasGlobal;

    friend class xmlNode;
    friend class ConfigParser;
};

template <class T> class xmlArray : public xmlProtoArray {
public:
    xmlArray(xmlContainer* parent, const String& key, bool accumulative) : xmlProtoArray(parent, key, accumulative) {}
    xmlArray(xmlContainer* parent, const char* key, bool accumulative)
        : xmlProtoArray(parent, String(key), accumulative)
    {
    }
    xmlArray(const xmlArray&) = delete;
    ~xmlArray() override
    {
        zClear(false);
        for (T* e : zSpare)
            delete e;
    }

    // Drops this array's own elements and appends a copy of every element of the other
    // (each assigned member by member; mandatory values of the source must be set).
    xmlArray& operator=(const xmlArray& other)
    {
        if (this == &other)
            return *this;
        std::vector<T*> copies;
        copies.reserve(static_cast<std::size_t>(other.xSize()));
        try {
            for (int i = 0; i < other.xSize(); ++i) {
                const T* source = static_cast<const T*>(other.zConstElement(i));
                copies.push_back(source ? zCopyOf(*source) : nullptr);
            }
        } catch (...) {
            for (T* e : copies)
                delete e;
            throw;
        }
        zSwitchToLocal(false);
        std::vector<T*>& list = zCurrent();
        for (T* e : list)
            delete e;
        list = std::move(copies);
        return *this;
    }

    // The element at `index` (below xSize()); errObjectIsClosed "operator [] value is NULL"
    // for an empty slot. Writable access to a replacing array works on the user's list (the
    // global elements are copied into it first), so that a change made through it is
    // stored; global elements of an accumulative array are never stored.
    T& operator[](int index)
    {
        if (!xIsAccumalative())
            zSwitchToLocal(true);
        return zTyped(zElement(index));
    }
    const T& operator[](int index) const { return zTyped(zConstElement(index)); }
    // A new element at the end.
    T& xAppend()
    {
        xInsert(xSize());
        return (*this)[xSize() - 1];
    }

    int xSize() const override
    {
        if (xIsAccumalative())
            return static_cast<int>(zGlobalList.size() + zLocalList.size());
        return static_cast<int>(zCurrentConst().size());
    }
    void xInsert(int index) override
    {
        zSwitchToLocal(true);
        const int at = zActiveIndex(index, true);
        std::vector<T*>& list = zCurrent();
        T* element = zFreshElement();
        try {
            list.insert(list.begin() + at, element);
        } catch (...) {
            delete element;
            throw;
        }
    }
    void xErase(int index) override
    {
        zSwitchToLocal(true);
        const int at = zActiveIndex(index);
        std::vector<T*>& list = zCurrent();
        delete list[static_cast<std::size_t>(at)];
        list.erase(list.begin() + at);
    }
    void xSwap(int a, int b) override
    {
        zSwitchToLocal(true);
        const int i = zActiveIndex(a);
        const int j = zActiveIndex(b);
        std::vector<T*>& list = zCurrent();
        std::swap(list[static_cast<std::size_t>(i)], list[static_cast<std::size_t>(j)]);
    }
    bool xHasLocal() const override { return zLocalCurrent; }
    int xGlobalElementCount() const override { return zHasGlobal ? static_cast<int>(zGlobalList.size()) : 0; }

    // Every load begins with a reset and then builds the elements again; the dropped
    // elements are kept, renewed, for that.
    void xReset() override
    {
        zHasGlobal = false;
        zClear(true);
        zLocalCurrent = false;
    }

protected:
    int zNeedSave() const override
    {
        if (!xIsDoubleRoot())
            return xSize() > 0 ? 1 : 0;
        if (xIsAccumalative())
            return xGlobalElementCount() < xSize() ? 1 : 0;
        if (!zHasGlobal)
            return zLocalCurrent ? 1 : 0;
        if (!zLocalCurrent)
            return 0;
        if (xGlobalElementCount() != xSize())
            return 1;
        for (std::size_t i = 0; i < zGlobalList.size(); ++i) {
            const T* g = zGlobalList[i];
            const T* l = zLocalList[i];
            if (!g || !l ? g != l : *g != *l)
                return 1;
        }
        return -1;
    }

    int zFindElement(const xmlNode* node) const override
    {
        const int size = xSize();
        for (int i = 0; i < size; ++i)
            if (zConstElement(i) == node)
                return i;
        return -1;
    }
    void zSwitchToLocal(bool copy) override
    {
        if (!xIsDoubleRoot() || zLocalCurrent)
            return;
        // Copies first, so that a failing copy leaves the array as it was.
        std::vector<T*> copies;
        if (copy && !xIsAccumalative()) {
            copies.reserve(zGlobalList.size());
            try {
                for (const T* g : zGlobalList)
                    copies.push_back(g ? zCopyOf(*g) : nullptr);
            } catch (...) {
                for (T* e : copies)
                    delete e;
                throw;
            }
        }
        for (T* e : zLocalList)
            delete e;
        zLocalList = std::move(copies);
        zLocalCurrent = true;
    }
    xmlNode* zAppendToCurrent() override
    {
        std::vector<T*>& list = zCurrent();
        T* element = zFreshElement();
        try {
            list.push_back(element);
        } catch (...) {
            delete element;
            throw;
        }
        return element;
    }
    xmlNode* zElement(int index) override
    {
        return const_cast<xmlNode*>(static_cast<const xmlArray*>(this)->zConstElement(index));
    }
    const xmlNode* zConstElement(int index) const override
    {
        zCheckIndex(index, false);
        if (xIsAccumalative()) {
            const int globals = static_cast<int>(zGlobalList.size());
            return index < globals ? zGlobalList[static_cast<std::size_t>(index)]
                                   : zLocalList[static_cast<std::size_t>(index - globals)];
        }
        return zCurrentConst()[static_cast<std::size_t>(index)];
    }
    xmlNode* zNewElement() const override { return new T(const_cast<xmlArray*>(this), zElementName); }

private:
    T* zCopyOf(const T& source)
    {
        T* element = new T(this, zElementName);
        try {
            *element = source;
        } catch (...) {
            delete element;
            throw;
        }
        return element;
    }
    static T& zTyped(xmlNode* node)
    {
        if (!node)
            throw errObjectIsClosed("operator [] value is NULL");
        return *static_cast<T*>(node);
    }
    static const T& zTyped(const xmlNode* node)
    {
        if (!node)
            throw errObjectIsClosed("operator [] value is NULL");
        return *static_cast<const T*>(node);
    }
    std::vector<T*>& zCurrent() { return zLocalCurrent ? zLocalList : zGlobalList; }
    const std::vector<T*>& zCurrentConst() const { return zLocalCurrent ? zLocalList : zGlobalList; }
    // A new element, or a renewed one that a reset left.
    T* zFreshElement()
    {
        if (zSpare.empty())
            return new T(this, zElementName);
        T* element = zSpare.back();
        zSpare.pop_back();
        return element;
    }
    // Empties both lists; with `keep`, the elements that can be renewed become spares.
    void zClear(bool keep) noexcept
    {
        if (keep) {
            try {
                zSpare.reserve(zSpare.size() + zGlobalList.size() + zLocalList.size());
            } catch (...) {
                // Without room for spares the elements simply go.
                keep = false;
            }
        }
        for (std::vector<T*>* list : {&zGlobalList, &zLocalList}) {
            for (T* e : *list) {
                if (keep && e && zRenew(*e))
                    zSpare.push_back(e);
                else
                    delete e;
            }
            list->clear();
        }
    }

    // Which list is current: the global one after construction and after every reset.
    bool zLocalCurrent = false;
    std::vector<T*> zGlobalList;
    std::vector<T*> zLocalList;
    // Renewed elements of earlier resets, in no list.
    std::vector<T*> zSpare;
};

} // namespace Vimu
