// Run-time libraries: the search order beside the program and through the system loader,
// the OpenSSL names of older configurations, loading and resolving, the registry of entry
// points with its importer, and the candidate search of the TLS set-up.
#include <vimu/library.h>

#include "support/expecterror.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

using Vimu::Library;
using Vimu::LibraryImporter;
using Vimu::Path;
using Vimu::String;

namespace {

std::string str(const String& s)
{
    return VimuTest::text(s);
}

std::string programDir()
{
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
}

// Files made beside the test program for one test, removed with the folders made for them.
class ProgramDirFiles {
public:
    ~ProgramDirFiles()
    {
        std::error_code ignored;
        for (const std::string& file : zFiles)
            std::filesystem::remove(file, ignored);
        for (auto dir = zDirs.rbegin(); dir != zDirs.rend(); ++dir)
            std::filesystem::remove(*dir, ignored);
    }
    // `relative` under the program's folder, e.g. "lib64/libx.so".
    std::string add(const std::string& relative)
    {
        const std::filesystem::path full = std::filesystem::path(programDir()) / relative;
        if (!std::filesystem::exists(full.parent_path())) {
            std::filesystem::create_directories(full.parent_path());
            zDirs.push_back(full.parent_path().string());
        }
        std::ofstream(full) << "not a library\n";
        zFiles.push_back(full.string());
        return full.string();
    }

private:
    std::vector<std::string> zFiles;
    std::vector<std::string> zDirs;
};

// A name no other test program uses at the same time.
std::string uniqueName(const char* stem)
{
    return std::string(stem) + std::to_string(getpid());
}

using VersionFn = unsigned long();

Vimu::LibraryTag cryptoTag;
Vimu::LibraryProc<VersionFn> cryptoVersion("OpenSSL_version_num", cryptoTag);
Vimu::LibraryProc<void()> cryptoMissingOptional("vimu_no_such_function", cryptoTag, true);

Vimu::LibraryTag brokenTag;
Vimu::LibraryProc<VersionFn> brokenVersion("OpenSSL_version_num", brokenTag);
Vimu::LibraryProc<void()> brokenMissing("vimu_no_such_required_function", brokenTag);

// Reaches the registry's protected members on a registry of its own.
class TestMap : public Vimu::LibraryMap {
public:
    using LibraryMap::addProc;
    using LibraryMap::size;
    using LibraryMap::operator[];
};

} // namespace

TEST(Library, FindsTheSystemsCryptoLibraryAndResolvesAProcedure)
{
    const Path found = Library::findLibrary("libcrypto.so.3");
    ASSERT_FALSE(!found);
    EXPECT_TRUE(found.isFile());
    EXPECT_EQ(str(found.fileName()), "libcrypto.so.3");
    EXPECT_TRUE(Library::isLibrary(found));

    Library crypto(found);
    EXPECT_EQ(str(*crypto.path()), str(*found));
    auto* version = reinterpret_cast<VersionFn*>(crypto.proc("OpenSSL_version_num"));
    ASSERT_NE(version, nullptr);
    EXPECT_GE(version(), 0x30000000ul);

    EXPECT_EQ(crypto.proc("vimu_no_such_function", true), nullptr);
    const std::string missing = "Library. Resolve procedure address failed: " + str(*found) + " : vimu_no_such_function";
    EXPECT_VIMU_ERROR(crypto.proc("vimu_no_such_function"), 6005, missing.c_str());
}

TEST(Library, OpenSslNamesOfOlderConfigurations)
{
    const std::string crypto = str(*Library::findLibrary("libcrypto.so.3"));
    for (const char* name : {"libcrypto-1_1-x64.dll", "libcrypto-1_1-x64", "LIBCRYPTO-1_1.DLL", "libcrypto.so.1.1"})
        EXPECT_EQ(str(*Library::findLibrary(name)), crypto) << name;
    EXPECT_EQ(str(Library::findLibrary("libssl-1_1-x64.dll").fileName()), "libssl.so.3");
    // A name without a dot takes the library forms: "crypto" is "libcrypto.so" (the
    // development link to the library loaded already) or nothing.
    const Path plain = Library::findLibrary("crypto");
    if (~plain) {
        EXPECT_EQ(str(plain.fileName()).rfind("libcrypto.so", 0), 0u) << str(*plain);
    }
}

TEST(Library, SearchOrderBesideTheProgram)
{
    const std::string name = uniqueName("vimutest");
    {
        // The 64 form wins anywhere along the list before the plain form is tried at all.
        ProgramDirFiles files;
        files.add("lib64/lib" + name + ".so");
        const std::string wanted = files.add("lib/lib" + name + "64.so");
        EXPECT_EQ(str(*Library::findLibrary(String(name.c_str()))), wanted);
    }
    {
        // lib64 before lib, the program's own folder before both.
        ProgramDirFiles files;
        files.add("lib/lib" + name + "64.so");
        const std::string in64 = files.add("lib64/lib" + name + "64.so");
        EXPECT_EQ(str(*Library::findLibrary(String(name.c_str()))), in64);
        const std::string beside = files.add("lib" + name + "64.so");
        EXPECT_EQ(str(*Library::findLibrary(String(name.c_str()))), beside);
    }
    {
        // The forms in order, also without the "lib" prefix; ".dll" names the same library.
        ProgramDirFiles files;
        const std::string bare = files.add("lib/" + name + ".so");
        EXPECT_EQ(str(*Library::findLibrary(String(name.c_str()))), bare);
        EXPECT_EQ(str(*Library::findLibrary(String((name + ".dll").c_str()))), bare);
        const std::string bare64 = files.add("lib/" + name + "64.so");
        EXPECT_EQ(str(*Library::findLibrary(String(name.c_str()))), bare64);
    }
    {
        // A name with a dot is tried as it is, and only so.
        ProgramDirFiles files;
        files.add("lib64/lib" + name + ".so");
        EXPECT_TRUE(!Library::findLibrary(String((name + ".so").c_str())));
        const std::string exact = files.add("lib64/" + name + ".so");
        EXPECT_EQ(str(*Library::findLibrary(String((name + ".so").c_str()))), exact);
        EXPECT_EQ(str(*Library::findLibrary(String(exact.c_str()))), exact);
    }
}

TEST(Library, NeverSearchesTheCurrentFolderOrPath)
{
    VimuTest::TempDir dir;
    const std::string name = uniqueName("vimucwd");
    dir.write("lib" + name + ".so", "x");
    dir.write("lib" + name + "2.so", "x");
    VimuTest::ScopedEnv path("PATH", dir.str());
    char saved[4096];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(chdir(dir.str().c_str()), 0);
    EXPECT_TRUE(!Library::findLibrary(String(name.c_str())));
    EXPECT_TRUE(!Library::findLibrary(String(("lib" + name + "2.so").c_str())));
    EXPECT_TRUE(!Library::findLibrary(String(("./lib" + name + "2.so").c_str())));
    ASSERT_EQ(chdir(saved), 0);
    EXPECT_TRUE(!Library::findLibrary(""));
}

TEST(Library, LoadFailures)
{
    VimuTest::TempDir dir;
    const std::string text = dir.write("libtext.so", "not a library\n");
    EXPECT_FALSE(Library::isLibrary(Path(text.c_str())));
    EXPECT_FALSE(Library::isLibrary(Path(dir.file("missing.so").c_str())));
    EXPECT_FALSE(Library::isLibrary(Path()));

    for (const auto& [path, code] : std::vector<std::pair<std::string, int>>{
             {dir.file("missing.so"), 2}, {text, 8}, {"", 2}}) {
        try {
            Library library{Path(path.c_str())};
            ADD_FAILURE() << "loaded " << path;
        } catch (const Vimu::Error& e) {
            EXPECT_EQ(e.code(), code) << path;
            EXPECT_NE(str(e.msg()).find("LoadLibrary failed"), std::string::npos) << str(e.msg());
            EXPECT_NE(str(e.msg()).find(path), std::string::npos) << str(e.msg());
        }
    }
}

TEST(Library, MainProgram)
{
    Library self(Library::mainProgram);
    EXPECT_EQ(str(*self.path()), std::filesystem::read_symlink("/proc/self/exe").string());
    // The global scope: the C library's exports are there.
    EXPECT_NE(self.proc("malloc"), nullptr);
}

TEST(LibraryImporter, ResolvesTheEntriesOfItsTag)
{
    // As a program would find them before any import (also when this test runs again).
    cryptoVersion.address = nullptr;
    EXPECT_FALSE(cryptoVersion.isResolved());
    EXPECT_VIMU_ERROR(cryptoVersion.get(), 6007, "LibraryProc is not initiazed");

    LibraryImporter importer(Library::findLibrary("libcrypto.so.3"), cryptoTag);
    ASSERT_TRUE(cryptoVersion.isResolved());
    EXPECT_GE(cryptoVersion.get()(), 0x30000000ul);
    // A missing optional export stays unresolved and passes the check.
    EXPECT_FALSE(cryptoMissingOptional.isResolved());
    EXPECT_EQ(cryptoMissingOptional.get(), nullptr);
    // Entries of other tags are left alone.
    EXPECT_FALSE(brokenVersion.isResolved());
}

TEST(LibraryImporter, AMissingRequiredExportLeavesNoEntryPointingIntoTheLibrary)
{
    const Path crypto = Library::findLibrary("libcrypto.so.3");
    const std::string missing =
        "Library. Resolve procedure address failed: " + str(*crypto) + " : vimu_no_such_required_function";
    EXPECT_VIMU_ERROR((LibraryImporter(crypto, brokenTag)), 6005, missing.c_str());
    // Resolved before the failure, but its library is gone again.
    EXPECT_FALSE(brokenVersion.isResolved());
    EXPECT_VIMU_ERROR(brokenVersion.get(), 6007, "LibraryProc is not initiazed");
}

TEST(LibraryImporter, FindImportLib)
{
    const std::string crypto = str(*Library::findLibrary("libcrypto.so.3"));
    EXPECT_EQ(str(*LibraryImporter::findImportLib("libcrypto-1_1-x64.dll", "crypto")), crypto);
    EXPECT_VIMU_ERROR(LibraryImporter::findImportLib("vimu_no_such_lib", "crypto"), 1,
                      "SSL: Find import library <crypto> failed. Candidate: vimu_no_such_lib");

    const String candidates[] = {"vimu_no_such_lib", "libcrypto-1_1-x64.dll", "never_asked"};
    EXPECT_EQ(str(*LibraryImporter::findImportLib(3, candidates, "crypto")), crypto);
    EXPECT_VIMU_ERROR(LibraryImporter::findImportLib(1, candidates, "ssl"), 1,
                      "SSL: Find import library <ssl> failed. Candidates: vimu_no_such_lib");

    // A file that exists but does not load is no candidate.
    ProgramDirFiles files;
    const std::string name = uniqueName("vimufake");
    files.add("lib" + name + ".so");
    EXPECT_FALSE(!Library::findLibrary(String(name.c_str())));
    const String fake[] = {String(name.c_str()), "alsomissing"};
    const std::string failed = "SSL: Find import library <x> failed. Candidates: " + name + " alsomissing";
    EXPECT_VIMU_ERROR(LibraryImporter::findImportLib(2, fake, "x"), 1, failed.c_str());
}

TEST(LibraryMap, RefusesEntriesBeyondItsCapacity)
{
    auto map = std::make_unique<TestMap>();
    EXPECT_EQ(map->size(), 0);
    for (int i = 0; i < Vimu::LibraryMap::maxLibraryEntries; ++i)
        map->addProc(nullptr);
    EXPECT_EQ(map->size(), Vimu::LibraryMap::maxLibraryEntries);
    EXPECT_VIMU_ERROR(map->addProc(nullptr), 6013, nullptr);
    EXPECT_EQ(map->size(), Vimu::LibraryMap::maxLibraryEntries);

    auto copy = std::make_unique<TestMap>(*map);
    EXPECT_EQ(copy->size(), Vimu::LibraryMap::maxLibraryEntries);
}
