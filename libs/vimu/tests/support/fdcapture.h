// Test helpers: capturing what a descriptor receives, and private temporary folders.
//
//     FdCapture err(2);                       // stderr goes into a temporary file
//     runSomething();
//     EXPECT_EQ(err.text(), "expected\n");    // what arrived so far
//     // the destructor puts descriptor 2 back
#pragma once

#include <string>

class FdCapture {
public:
    explicit FdCapture(int fd);
    ~FdCapture();
    FdCapture(const FdCapture&) = delete;
    FdCapture& operator=(const FdCapture&) = delete;

    // Everything written so far (C stdio is flushed first).
    std::string text() const;
    // Puts the descriptor back early; text() still works.
    void release();

private:
    int zFd;
    int zSaved;
    int zFile;
};

// A fresh folder under /tmp, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return zPath; }
    std::string file(const std::string& name) const { return zPath + "/" + name; }

private:
    std::string zPath;
};

// The whole contents of a file; empty when it cannot be read.
std::string readFile(const std::string& path);
