// Run-time libraries, the library search and the registry of entry points.
#include <vimu/library.h>

#include <vimu/error.h>

#include "platform/dynlib.h"
#include "text/strutil_p.h"

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

namespace Vimu {

namespace {

// The OpenSSL 1.1 file names that configurations written for the old system carry, and
// the libraries that serve the same calls here.
String openSslName(const String& fileName)
{
    const String lower = fileName.asLower();
    if (lower.startsWith(String("libcrypto-1_1")) || lower == String("libcrypto.so.1.1"))
        return String("libcrypto.so.3");
    if (lower.startsWith(String("libssl-1_1")) || lower == String("libssl.so.1.1"))
        return String("libssl.so.3");
    return String();
}

} // namespace

// ---- Library ----

Library::Library(const Path& path) : zHandle(nullptr), zPath(path)
{
    std::string error;
    // An empty path would give the main program: that takes Library(mainProgram).
    if (~path)
        zHandle = Platform::libraryLoad(path->utf8(), error);
    if (zHandle)
        return;
    const bool missing = !path || (path->contains(Char('/')) ? !path.exists() : true);
    Error failure = Error::lastSysErr(String("LoadLibrary failed"), missing ? ENOENT : ENOEXEC);
    failure << *path;
    if (!error.empty())
        failure << Internal::fromStdString(error);
    throw failure;
}

Library::Library(MainProgram) : zHandle(nullptr), zPath(Path::myselfExePath())
{
    std::string error;
    zHandle = Platform::libraryMainProgram(error);
    if (!zHandle)
        throw Error::lastSysErr(String("LoadLibrary failed"), ENOEXEC) << *zPath << Internal::fromStdString(error);
}

Library::~Library()
{
    Platform::libraryFree(zHandle);
}

void* Library::proc(const char* name, bool optional) const
{
    void* address = Platform::librarySymbol(zHandle, name);
    if (!address && !optional)
        throw Error(Error::codeInvalidArgument, "Library. Resolve procedure address failed: ") << *zPath
                                                                                                << (name ? name : "");
    return address;
}

Path Library::testLibraryPath(const String& name)
{
    if (name.isEmpty())
        return Path();
    const Path asPath(name);
    if (name.startsWith(String("/")))
        return asPath.isFile() ? asPath : Path();
    // A relative name is never taken from the current folder: only its file name counts,
    // beside the program and then along the system loader's list.
    const String file = asPath.fileName();
    if (file.isEmpty())
        return Path();
    Path programDir;
    try {
        programDir = Path::myselfExePath().parentDir();
    } catch (const Error&) {
        // Without /proc the program's folder is unknown; the loader's list remains.
    }
    if (~programDir) {
        for (const Path& dir : {programDir, programDir / "lib64", programDir / "lib"}) {
            const Path candidate = dir / file;
            if (candidate.isFile())
                return candidate;
        }
    }
    const std::string found = Platform::librarySystemPath(file.utf8());
    return found.empty() ? Path() : Path(Internal::fromStdString(found));
}

Path Library::findLibrary(const String& name)
{
    String wanted = name.trimmed();
    if (wanted.isEmpty())
        return Path();
    const String openSsl = openSslName(Path(wanted).fileName());
    if (~openSsl)
        wanted = openSsl;
    // Names written for the old system end in ".dll"; here the same name has another form.
    if (wanted.endsWith(String(".dll"), false))
        wanted.chop(4);

    const Path asPath(wanted);
    const String file = asPath.fileName();
    if (!file.contains(Char('.'))) {
        const Path folder = asPath.filePath();
        const String forms[4][2] = {{"lib", "64.so"}, {"lib", ".so"}, {"", "64.so"}, {"", ".so"}};
        for (const auto& form : forms) {
            const String candidate = form[0] + file + form[1];
            const Path found = testLibraryPath(~folder ? *(folder / candidate) : candidate);
            if (~found)
                return found;
        }
    }
    return testLibraryPath(wanted);
}

bool Library::isLibrary(const Path& path)
{
    if (!path.isFile())
        return false;
    std::string error;
    void* handle = Platform::libraryLoad(path->utf8(), error);
    if (!handle)
        return false;
    Platform::libraryFree(handle);
    return true;
}

// ---- Registry ----

LibraryMap::LibraryMap() : count(0), entries()
{
}

LibraryMap::LibraryMap(const LibraryMap& other) : count(other.count), entries()
{
    for (int i = 0; i < maxLibraryEntries; ++i)
        entries[i] = other.entries[i];
}

LibraryMap& LibraryMap::operator=(const LibraryMap& other)
{
    count = other.count;
    for (int i = 0; i < maxLibraryEntries; ++i)
        entries[i] = other.entries[i];
    return *this;
}

LibraryMap& LibraryMap::get()
{
    static LibraryMap registry;
    return registry;
}

void LibraryMap::addProc(LibraryProcProto* entry)
{
    // A full table refuses: one more slot would be written past its end.
    if (count >= maxLibraryEntries)
        throw errOutOfRange(String("LibraryMap::addProc: all entries are taken; refused ")
                            << (entry && entry->procName ? entry->procName : ""));
    entries[count++] = entry;
}

LibraryProcProto::LibraryProcProto(const char* procName, const LibraryTag& tag)
    : LibraryProcProto(procName, tag, false)
{
}

LibraryProcProto::LibraryProcProto(const char* procName, const LibraryTag& tag, bool optional)
    : address(nullptr), procName(procName), tag(&tag), optional(optional)
{
    LibraryMap::get().addProc(this);
}

void LibraryProcProto::check() const
{
    if (!address && !optional)
        throw Error(Error::codeObjectIsClosed, "LibraryProc is not initiazed");
}

// ---- Importer ----

LibraryImporter::LibraryImporter(const Path& path, const LibraryTag& tag) : zLibrary(path)
{
    LibraryMap& registry = LibraryMap::get();
    std::vector<std::pair<LibraryProcProto*, void*>> before;
    try {
        for (int i = 0; i < registry.size(); ++i) {
            LibraryProcProto* entry = registry[i];
            if (entry->tag != &tag)
                continue;
            before.emplace_back(entry, entry->address);
            entry->address = zLibrary.proc(entry->procName, entry->optional);
        }
    } catch (...) {
        // The library goes with this failure: no entry may point into it afterwards.
        for (const auto& [entry, address] : before)
            entry->address = address;
        throw;
    }
}

Path LibraryImporter::findImportLib(const String& name, const String& tagName)
{
    const Path found = Library::findLibrary(name);
    if (~found && Library::isLibrary(found))
        return found;
    throw Error(Error::codeDefault, String("SSL: Find import library <%1> failed. Candidate:").a(tagName)) << name;
}

Path LibraryImporter::findImportLib(int count, const String* names, const String& tagName)
{
    String candidates;
    for (int i = 0; i < count; ++i) {
        candidates << ' ' << names[i];
        const Path found = Library::findLibrary(names[i]);
        if (~found && Library::isLibrary(found))
            return found;
    }
    throw Error(Error::codeDefault, String("SSL: Find import library <%1> failed. Candidates:").a(tagName) + candidates);
}

} // namespace Vimu
