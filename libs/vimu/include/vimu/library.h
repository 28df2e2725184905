// Run-time libraries: loading a library file and resolving its entry points, and the
// registry of named entry points that code declares in advance and an importer fills in.
//
//     Vimu::Library agent(Vimu::Library::findLibrary("durnavel64"));
//     auto query = reinterpret_cast<QueryFn>(agent.proc("queryDurnavelInterface"));
//
// A layer that binds a whole library declares one tag and one static entry per function;
// the importer resolves them all when the library is loaded:
//
//     static Vimu::LibraryTag cryptoTag;
//     static Vimu::LibraryProc<unsigned long()> ERR_get_error("ERR_get_error", cryptoTag);
//     ...
//     Vimu::LibraryImporter crypto(Vimu::LibraryImporter::findImportLib("libcrypto-1_1-x64.dll", "crypto"), cryptoTag);
//     unsigned long e = ERR_get_error.get()();      // 6007 when it was never resolved
//
// Library search (findLibrary): a name without a dot tries "lib<name>64.so",
// "lib<name>.so", "<name>64.so" and "<name>.so" in this order, each along the whole search
// list: the program's folder, its "lib64" and "lib" subfolders, then the system loader's
// own list. The current folder and "PATH" are never searched, so a file planted there is
// never loaded. The OpenSSL 1.1 names of older configurations ("libcrypto-1_1-x64.dll",
// "libssl-1_1") stand for the OpenSSL 3 libraries "libcrypto.so.3" and "libssl.so.3".
#pragma once

#include <vimu/global.h>
#include <vimu/path.h>
#include <vimu/string.h>

namespace Vimu {

class VIMU_EXPORT Library {
public:
    enum MainProgram { mainProgram };

    // Loads the file; the system error "LoadLibrary failed" and the path when it cannot.
    explicit Library(const Path& path);
    // The main executable, with every library loaded into the global scope.
    explicit Library(MainProgram);
    // Frees the library: addresses taken from it are invalid afterwards.
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    const Path& path() const { return zPath; }
    // The export's address; a missing one gives null when optional, else 6005 "Library.
    // Resolve procedure address failed: " with the path and the name.
    void* proc(const char* name) const { return proc(name, false); }
    void* proc(const char* name, bool optional) const;

    // The library file for a name, or an empty Path.
    static Path findLibrary(const String& name);
    // True when the file exists and loads as a library (it is freed again at once).
    static bool isLibrary(const Path& path);

protected:
    // The first existing file of that name along the search list, or an empty Path.
    static Path testLibraryPath(const String& name);

private:
    void* zHandle;
    Path zPath;
};

// Identifies one library by its address; each entry names the tag of its library.
class VIMU_EXPORT LibraryTag {
};

class LibraryProcProto;

// The process-wide registry of entries, in the order they were declared.
class VIMU_EXPORT LibraryMap {
public:
    static constexpr int maxLibraryEntries = 2048;

    LibraryMap();
    LibraryMap(const LibraryMap& other);
    LibraryMap& operator=(const LibraryMap& other);

protected:
    // The one registry, made empty on first use.
    static LibraryMap& get();
    // Appends an entry; errOutOfRange (6013) once all maxLibraryEntries slots are taken.
    void addProc(LibraryProcProto* entry);
    int size() const { return count; }
    LibraryProcProto* operator[](int index) const { return entries[index]; }

private:
    int count;
    LibraryProcProto* entries[maxLibraryEntries];

    friend class LibraryProcProto;
    friend class LibraryImporter;
};

// One registered entry point: objects of static lifetime, built before their library is
// imported.
class VIMU_EXPORT LibraryProcProto {
public:
    // The resolved address; null until resolved, and for a missing optional export.
    void* address;
    // The export name.
    const char* procName;
    const LibraryTag* tag;
    // A missing export is no error.
    bool optional;

protected:
    LibraryProcProto(const char* procName, const LibraryTag& tag);
    LibraryProcProto(const char* procName, const LibraryTag& tag, bool optional);
    ~LibraryProcProto() = default;
    LibraryProcProto(const LibraryProcProto&) = delete;
    LibraryProcProto& operator=(const LibraryProcProto&) = delete;

    // 6007 "LibraryProc is not initiazed" when a required entry has no address.
    void check() const;
};

// A typed entry: the function type F (for example int(const char*)) of the export.
template <class F> class LibraryProc : public LibraryProcProto {
public:
    LibraryProc(const char* procName, const LibraryTag& tag, bool optional = false)
        : LibraryProcProto(procName, tag, optional)
    {
    }
    // The function, after check(); null for a missing optional export.
    F* get() const
    {
        check();
        return reinterpret_cast<F*>(address);
    }
    bool isResolved() const { return address != nullptr; }
};

// Loads a library and resolves every registered entry of its tag. The entries keep their
// addresses after the importer is gone, so it must outlive every call through them.
class VIMU_EXPORT LibraryImporter {
public:
    // A required export that is missing frees the library, leaves the entries of the tag
    // as they were before, and raises the error of Library::proc.
    LibraryImporter(const Path& path, const LibraryTag& tag);
    LibraryImporter(const LibraryImporter&) = delete;
    LibraryImporter& operator=(const LibraryImporter&) = delete;

    const Library& library() const { return zLibrary; }

    // The library file for a configured name; error 1 "SSL: Find import library <tag>
    // failed. Candidate:" and the name when it is not a usable library.
    static Path findImportLib(const String& name, const String& tagName);
    // The first usable library among the candidates; error 1 "SSL: Find import library
    // <tag> failed. Candidates:" and the names when none is.
    static Path findImportLib(int count, const String* names, const String& tagName);

private:
    Library zLibrary;
};

} // namespace Vimu
