// A private temporary folder per test, and environment variables changed for one test.
//
//     VimuTest::TempDir dir;                       // <TMPDIR>/vimu-test-XXXXXX, removed at the end
//     Vimu::Path file = dir.path() / "a.txt";
//     VimuTest::ScopedEnv home("HOME", dir.str()); // HOME restored at the end
#pragma once

#include <vimu/path.h>
#include <vimu/string.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace VimuTest {

class TempDir {
public:
    TempDir()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vimu-test-XXXXXX";
        if (!mkdtemp(pattern.data()))
            ADD_FAILURE() << "mkdtemp failed";
        zPath = pattern;
    }
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(zPath, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& str() const { return zPath; }
    Vimu::Path path() const { return Vimu::Path(zPath.c_str()); }
    std::string file(const std::string& name) const { return zPath + "/" + name; }

    // Writes `bytes` into the file `name` of the folder and returns its full name.
    std::string write(const std::string& name, const std::string& bytes) const
    {
        const std::string full = file(name);
        std::ofstream(full, std::ios::binary) << bytes;
        return full;
    }
    std::string read(const std::string& name) const
    {
        std::ifstream in(file(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::string zPath;
};

// Sets (or with a null value removes) one variable and restores it at the end.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : zName(name)
    {
        if (const char* old = std::getenv(name))
            zOld = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ScopedEnv(const char* name, const std::string& value) : ScopedEnv(name, value.c_str()) {}
    ~ScopedEnv()
    {
        if (zOld)
            setenv(zName.c_str(), zOld->c_str(), 1);
        else
            unsetenv(zName.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string zName;
    std::optional<std::string> zOld;
};

} // namespace VimuTest
