// Internals shared by the configuration tree's sources: the file reader and the file
// searches.
#pragma once

#include <vimu/expatparser.h>
#include <vimu/path.h>
#include <vimu/string.h>
#include <vimu/xmlarray.h>
#include <vimu/xmlroot.h>
#include <vimu/xmltree.h>

#include <cstddef>
#include <utility>
#include <vector>

namespace Vimu {

// Reads one level of a configuration text into a tree.
//
// Load modes: 0 for the defaults text of a double root (or its global file when there is
// none), -1 for a global file loaded over defaults, 1 for the personal file and every
// single-root load. At levels other than 0 a node that an earlier level of the same load
// locked keeps what it has; a "Lock" attribute read at this level binds the levels after it,
// not this one.
class ConfigParser : public ExpadParser {
public:
    ConfigParser(xmlRoot& root, int mode);

    // Every lock of the tree back to "inherit": a complete load starts from what its own
    // levels say, not from the locks of the load before it. Runs before the load's reset.
    static void clearLocks(xmlNode& node);

protected:
    // Names are matched as Expat hands them over; the String events pass theirs on.
    void zStartElementRaw(const char* name, const char* value, int lock) override;
    void zCharacterDataRaw(const char* text, int length) override;
    void zStartElement(const String& name, const String& value, int lock) override;
    void zEndElement(const String& name) override;
    void zCharacterData(String text) override;
    void zComment(String) override {}
    bool zWantsText() const override { return zStack.back().type == xmlNode::Value; }
    // The reader's own stack says which element ends.
    bool zWantsEndName() const override { return false; }

private:
    struct Entry {
        // Null while an element that the tree does not declare is being skipped.
        xmlNode* node;
        // Where the next child is looked for first: files list members in declaration order.
        std::size_t nextChild;
        // The node's kind, asked once; -1 for no node.
        int type;
        // Whether an earlier level locked the node or the nearest of its ancestors that says
        // either way. That stays fixed through this level, so each entry works it out once.
        bool lockedBefore;
    };

    // The entry of `node`, a child of the top entry's node (or the root, on an empty stack).
    Entry zEntryFor(xmlNode* node) const;
    xmlNode* zChildOf(Entry& entry, const char* name);
    void zClearText()
    {
        zHasText = false;
        if (!zText.isNull())
            zText = String();
    }
    void zSetLock(xmlNode* node, int lock);

    std::vector<Entry> zStack;
    int zMode;
    String zText;
    bool zHasText;
    // Lock states as they were before this level changed them.
    std::vector<std::pair<const xmlNode*, int>> zEarlierLocks;
};

namespace XmlCfg {

// The application's name as the module log knows it; empty before start-up.
String moduleAppName();
// The environment variable's value; empty when unset (or when the name is empty).
String environmentValue(const String& name);
// `name` itself when it is absolute or names a folder ("./a.conf"), then the program's
// folder, its "etc", then /etc/<appName>: the first existing file, else the empty path.
Path findStandard(const Path& name, const String& appName);
// Where the variable `envName` points: the value itself, then "<value>/<file>",
// "<value>/.<app>/<file>", "<value>/<app>/<file>", "<value>/etc/<file>".
Path findByVariable(const String& fileName, const String& envName, const String& appName);

} // namespace XmlCfg

} // namespace Vimu
