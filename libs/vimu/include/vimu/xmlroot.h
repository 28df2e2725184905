// Configuration roots: records kept in files.
//
// xmlRoot is a record stored in one file (or carried as text). It loads a file it finds by
// name, and stores safely: the text goes to "<file>.$$$", is flushed to the disk, read back,
// and only then renamed over the file, so the file is never missing or half written.
//
//     struct LocalConf : Vimu::xmlRoot {
//         LocalConf() : server(this, "server", "") {}
//         Vimu::xmlString server;
//     } local;
//     local.xLoad("local.conf");              // found beside the program or in its etc/
//     local.server.xSet("files.example:5000");
//     local.xStore();                         // back to the file it came from
//
// xmlDoubleRoot keeps one tree on three levels: an optional defaults text compiled into the
// program, a global file shared by every user and the user's personal file. Later levels
// override earlier ones except where an earlier level locked a node ("Lock" attribute), and
// only the personal file is written, holding what differs from the global levels.
//
//     struct MainConf : Vimu::xmlDoubleRoot {
//         MainConf() : xmlDoubleRoot("pellora", false, "PELLORA_MAIN_CONF", ""), ... {}
//     } conf;
//     conf.xLoad(defaultsText);               // defaults, pellora.conf, pellora.personal.conf
//     conf.xStore();                          // pellora.personal.conf
//
// The global file is looked for where the named environment variable points, beside the
// program, in the program's "etc" folder, then in /etc/<application>; the current folder
// only for a name given with a folder ("./x.conf"). The personal file lives in the user's
// configuration folder ($XDG_CONFIG_HOME or ~/.config, then the application's name) or in
// the folder set with xSetLocalDir.
#pragma once

#include <vimu/error.h>
#include <vimu/global.h>
#include <vimu/path.h>
#include <vimu/string.h>
#include <vimu/xmltree.h>

namespace Vimu {

class VIMU_EXPORT xmlRoot : public xmlStruct {
public:
    xmlRoot(const xmlRoot&) = delete;
    ~xmlRoot() override;
    xmlRoot& operator=(const xmlRoot& other)
    {
        xmlStruct::operator=(other);
        return *this;
    }

    bool xIsDoubleRoot() const override { return false; }

    // Loads the file `path` (empty: the last load path). A variable `envName` naming a file
    // or a folder wins; then the search described above; a name starting with a dot is
    // also tried without it. 2 "xmlConfig. <path>. Can't find config file to load" when
    // nothing is found. Any failure leaves the tree reset.
    void xLoad(const Path& path = Path(), const String& envName = String());
    // Writes the file `path` (empty: the last load path) safely. Every failure throws with
    // the file's name; the old file is then untouched.
    void xStore(const Path& path = Path()) const;
    // The whole tree as one file's text; 6201 when a mandatory value is missing, 6005 when a
    // value holds a character that XML cannot carry.
    String xStoreToString() const;
    // Loads a text as the whole tree; the last load path stays.
    void xLoadFromString(const String& text);
    // The declaration, `header` as it is, then the tree with types and defaults.
    String xSchema(const String& header) const;

    const Path& xLastLoadPath() const { return zLoadPath; }
    // The document element's name ("config" unless set).
    void xSetRootNodeName(const String& name) { zNodeName = name; }
    // Stores with owner-only access (0600), a file that was open to others included: for a
    // root that holds passwords or keys.
    void xSetOwnerOnly(bool on) { zOwnerOnly = on; }
    bool xIsOwnerOnly() const { return zOwnerOnly; }

protected:
    xmlRoot();
    explicit xmlRoot(const Path& loadPath);

    // Parses one level into the tree (no reset, no check). A file's errors get
    // ". file: <path>" appended.
    void zLoadXMLData(const String& textOrPath, bool fromText, int mode);
    // A whole single-root load: reset, level in mode 1, mandatory check; a file's path
    // becomes the last load path. Any failure resets the tree.
    void zLoadData(const String& textOrPath, bool fromText);
    // Writes `text` to `target` through "<target>.$$$"; see xStore. With `ownerOnly` the
    // file ends with mode 0600 whatever the old one had.
    static void zSafeStore(const String& text, const Path& target, bool ownerOnly = false);

    Path zLoadPath;
    bool zOwnerOnly = false;
};

class VIMU_EXPORT xmlDoubleRoot : public xmlRoot {
public:
    xmlDoubleRoot(const xmlDoubleRoot&) = delete;
    ~xmlDoubleRoot() override;
    xmlDoubleRoot& operator=(const xmlDoubleRoot& other)
    {
        xmlRoot::operator=(other);
        return *this;
    }

    bool xIsDoubleRoot() const override { return true; }

    // Reset, then the defaults text (when not empty), the global file and the personal file;
    // a missing file is no error. Any failure leaves the tree reset.
    void xLoad(const String& defaults = String());
    // Reset and load the defaults text alone; the paths stay.
    void xLoadDefaults(const String& defaults);
    // Writes the personal file: the one that was loaded, else the default personal path
    // (its folder is created).
    void xStore() const;

    // The global file; with `orDefault`, the bare global name when none exists.
    Path xFindGlobalCfg(bool orDefault) const;
    // The personal file; with `orDefault`, where a new one goes when none exists. Errors
    // give the empty path.
    Path xFindPersonalCfg(bool orDefault) const;
    // The global search for any file: the variable, then the standard search.
    static Path xFindGlobalCfg(const String& fileName, const String& envName, const String& appName);
    // The personal search: the variable, then `localDir` (when set) or the user's
    // configuration folder, then its sibling ".<appName>"; an empty file counts as none.
    static Path xFindPersonalCfg(const String& fileName, const String& envName, const String& appName,
                                 const String& localDir);

    const Path& xGlobalCfgName() const { return zGlobalCfgName; }
    const Path& xPersonalCfgName() const { return zLoadPath; }
    const String& xBaseName() const { return zBaseName; }
    const String& xPersonalName() const { return zPersonalName; }
    const String& xAppName() const { return zAppName; }
    void xSetAppName(const String& name) { zAppName = name; }
    const String& xLocalDir() const { return zLocalDir; }
    void xSetLocalDir(const String& dir) { zLocalDir = dir; }

protected:
    // `baseName` empty: the application's name. `platformFile` adds ".win" to the global
    // name (files shipped for every build keep that tag).
    xmlDoubleRoot(const String& baseName, bool platformFile, const String& globalEnvName,
                  const String& personalEnvName);

    String zBaseName;
    String zPersonalName;
    String zAppName;
    String zLocalDir;
    String zGlobalEnvName;
    String zPersonalEnvName;
    Path zGlobalCfgName;
    bool zPlatformFile;
};

} // namespace Vimu
