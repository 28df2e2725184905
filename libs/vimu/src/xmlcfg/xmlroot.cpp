// Configuration roots and their files: finding, loading the levels, storing safely.
#include "xmlcfg/xmlcfg_p.h"

#include "platform/fsys.h"

#include <vimu/file.h>
#include <vimu/log.h>
#include <vimu/outlog.h>

#include <string>

namespace Vimu {

// ---- Searches ----

namespace XmlCfg {

String moduleAppName()
{
    try {
        return out().prompt(OutLog::ltProgram);
    } catch (const Error&) {
        // Before start-up there is no log and so no registered name.
        return String();
    }
}

String environmentValue(const String& name)
{
    if (name.isEmpty())
        return String();
    std::string value;
    if (!Platform::environmentValue(name.utf8(), value) || value.empty())
        return String();
    return String::fromUtf8(value.c_str(), static_cast<int>(value.size()));
}

Path findStandard(const Path& name, const String& appName)
{
    if (!name)
        return Path();
    // The current folder only for a name that says where it is: a bare name found there
    // would let whoever owns the folder the program starts in choose its configuration.
    if (name->contains(Char('/'))) {
        if (name.isFile())
            return name.resolveAbsolute();
        if (name->startsWith(String("/")))
            return Path();
    }
    const Path exeDir = Path::myselfExePath().filePath();
    if (~exeDir) {
        const Path beside = exeDir / name;
        if (beside.isFile())
            return beside;
        const Path etc = exeDir / "etc" / name;
        if (etc.isFile())
            return etc;
    }
    if (~appName) {
        const Path system = Path("/etc") / appName / name;
        if (system.isFile())
            return system;
    }
    return Path();
}

Path findByVariable(const String& fileName, const String& envName, const String& appName)
{
    const String value = environmentValue(envName);
    if (value.isEmpty())
        return Path();
    const Path base(value);
    const String file = Path(fileName).fileName();
    String hidden(".");
    hidden << appName;
    for (const Path& candidate : {base, base / file, base / hidden / file, base / appName / file, base / "etc" / file})
        if (candidate.isFile())
            return candidate;
    return Path();
}

} // namespace XmlCfg

// ---- xmlRoot ----

namespace {

// A root without members: reading a file into it proves only that the file parses.
class ProbeRoot : public xmlRoot {
public:
    void probe(const Path& path) { zLoadData(*path, false); }
};

} // namespace

xmlRoot::xmlRoot() : xmlStruct(nullptr, "config") {}

xmlRoot::xmlRoot(const Path& loadPath) : xmlStruct(nullptr, "config"), zLoadPath(loadPath) {}

xmlRoot::~xmlRoot() = default;

void xmlRoot::xLoad(const Path& path, const String& envName)
{
    const Path name = ~path ? path : zLoadPath;
    const String value = XmlCfg::environmentValue(envName);
    if (~value) {
        const Path pointed(value);
        if (pointed.isFile()) {
            zLoadData(*pointed, false);
            return;
        }
        if (pointed.isDir()) {
            zLoadData(*(pointed / name.fileName()), false);
            return;
        }
    }
    const String appName = XmlCfg::moduleAppName();
    Path found = XmlCfg::findStandard(name, appName);
    if (!found && ~name && name->startsWith(String(".")) && !name->contains(Char('/'))) {
        // A hidden name may have been shipped without its dot.
        found = XmlCfg::findStandard(Path(name->mid(1)), appName);
    }
    if (!found) {
        String text("xmlConfig. ");
        text << *name << ". Can't find config file to load";
        throw Error(Error::codeFileNotFound, text);
    }
    zLoadData(*found, false);
}

void xmlRoot::xStore(const Path& path) const
{
    const Path target = ~path ? path : zLoadPath;
    if (!target)
        throw Error(Error::codeInvalidArgument, "xmlConfig. Target to save not specified");
    zSafeStore(xStoreToString(), target, zOwnerOnly);
}

void xmlRoot::zSafeStore(const String& text, const Path& target, bool ownerOnly)
{
    const Path temp = target + String(".$$$");
    bool written = false;
    try {
        {
            // A temporary file left by an earlier store keeps its access when it is opened
            // again: a private text never goes into it.
            if (ownerOnly && temp.exists())
                temp.delFile();
            File file(temp, File::omOverwrite | (ownerOnly ? File::omPrivate : 0));
            const unsigned int length = text.isNull() ? 0u : static_cast<unsigned int>(text.size().bytes());
            unsigned int done = 0;
            while (done < length) {
                const unsigned int n = file.write(text.constData() + done, length - done);
                if (n == 0)
                    throw errEOF("xmlConfig. Short write");
                done += n;
            }
            file.flush();
            file.close();
        }
        written = true;
        // The new file keeps the access of the one it replaces (a user who closed the file
        // to others keeps it closed), writable by its owner as a store needs.
        // An owner-only root narrows a file that was open to others.
        Platform::PathInfo old;
        if (Platform::pathInfo(target->utf8(), true, old) == 0 && !old.isDir) {
            unsigned mode = (old.mode | 0200u) & 0777u;
            if (ownerOnly)
                mode &= 0700u;
            if (const int code = Platform::pathChmod(temp->utf8(), mode, ~mode & 0777u))
                throw Error::lastSysErr(*temp, code);
        }
        // Only a text that reads back replaces the old file; otherwise the temporary file
        // stays for inspection.
        ProbeRoot().probe(temp);
        temp.move(target);
    } catch (const Error& e) {
        if (!written) {
            try {
                if (temp.exists())
                    temp.delFile();
            } catch (const Error& cleanup) {
                printWarning("xmlConfig", cleanup, String("leaving a partly written ") << *temp);
            }
        }
        String what("xmlConfig. Can't store ");
        what << *target << ": " << e.msg();
        throw Error(e.code(), what);
    }
}

// ---- xmlDoubleRoot ----

namespace {

String baseNameOf(const String& given)
{
    return given.isEmpty() ? XmlCfg::moduleAppName() : given;
}

} // namespace

xmlDoubleRoot::xmlDoubleRoot(const String& baseName, bool platformFile, const String& globalEnvName,
                             const String& personalEnvName)
    : zAppName(XmlCfg::moduleAppName()), zGlobalEnvName(globalEnvName), zPersonalEnvName(personalEnvName),
      zPlatformFile(platformFile)
{
    const String base = baseNameOf(baseName);
    zBaseName = base;
    if (platformFile)
        zBaseName << ".win";
    zBaseName << ".conf";
    zPersonalName = base;
    zPersonalName << ".personal.conf";
}

xmlDoubleRoot::~xmlDoubleRoot() = default;

Path xmlDoubleRoot::xFindGlobalCfg(const String& fileName, const String& envName, const String& appName)
{
    const Path byVariable = XmlCfg::findByVariable(fileName, envName, appName);
    return ~byVariable ? byVariable : XmlCfg::findStandard(Path(fileName), appName);
}

Path xmlDoubleRoot::xFindPersonalCfg(const String& fileName, const String& envName, const String& appName,
                                     const String& localDir)
{
    const Path byVariable = XmlCfg::findByVariable(fileName, envName, appName);
    if (~byVariable)
        return byVariable;
    const Path base = ~localDir ? Path(localDir).resolveAbsolute() : Path::userLocalConfigDir();
    const String file = Path(fileName).fileName();
    String hidden(".");
    hidden << appName;
    // An empty file is what an interrupted write elsewhere leaves: as good as none.
    for (const Path& candidate : {base / file, base.filePath() / hidden / file})
        if (candidate.isFile() && candidate.fileSize() > 0)
            return candidate;
    return Path();
}

Path xmlDoubleRoot::xFindGlobalCfg(bool orDefault) const
{
    const Path found = xFindGlobalCfg(zBaseName, zGlobalEnvName, zAppName);
    return !found && orDefault ? Path(zBaseName) : found;
}

Path xmlDoubleRoot::xFindPersonalCfg(bool orDefault) const
{
    try {
        const Path found = xFindPersonalCfg(zPersonalName, zPersonalEnvName, zAppName, zLocalDir);
        if (~found || !orDefault)
            return found;
        // A new file goes where the next load will look for it.
        const Path base = ~zLocalDir ? Path(zLocalDir).resolveAbsolute() : Path::userLocalConfigDir();
        return base / zPersonalName;
    } catch (const Error& e) {
        printDebug(1, String("xmlConfig. No personal file for ") << zPersonalName << ": " << e.msg());
        return Path();
    }
}

void xmlDoubleRoot::xLoad(const String& defaults)
{
    try {
        ConfigParser::clearLocks(*this);
        xReset();
        zGlobalCfgName = xFindGlobalCfg(false);
        zLoadPath = xFindPersonalCfg(false);
        if (~defaults)
            zLoadXMLData(defaults, true, 0);
        if (~zGlobalCfgName)
            zLoadXMLData(*zGlobalCfgName, false, ~defaults ? -1 : 0);
        if (~zLoadPath)
            zLoadXMLData(*zLoadPath, false, 1);
        zCheckValued();
    } catch (...) {
        xReset();
        throw;
    }
}

void xmlDoubleRoot::xLoadDefaults(const String& defaults)
{
    try {
        ConfigParser::clearLocks(*this);
        xReset();
        zLoadXMLData(defaults, true, 0);
        zCheckValued();
    } catch (...) {
        xReset();
        throw;
    }
}

void xmlDoubleRoot::xStore() const
{
    // Without any user folder the target stays empty and xmlRoot::xStore refuses it.
    const Path target = ~zLoadPath ? zLoadPath : xFindPersonalCfg(true);
    const Path folder = target.filePath();
    if (~folder)
        folder.mkDirTree();
    xmlRoot::xStore(target);
}

} // namespace Vimu
