// Test helpers: capturing what a descriptor receives, and reading whole files.
// (Temporary folders: support/tempdir.h.)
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

// The whole contents of a file; empty when it cannot be read.
std::string readFile(const std::string& path);
