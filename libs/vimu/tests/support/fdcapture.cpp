#include "support/fdcapture.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

FdCapture::FdCapture(int fd) : zFd(fd)
{
    char name[] = "/tmp/fdcaptureXXXXXX";
    zFile = mkstemp(name);
    if (zFile < 0)
        throw std::runtime_error("mkstemp failed");
    unlink(name);
    fflush(stdout);
    fflush(stderr);
    zSaved = dup(fd);
    dup2(zFile, fd);
}

FdCapture::~FdCapture()
{
    release();
    close(zFile);
}

void FdCapture::release()
{
    if (zSaved < 0)
        return;
    fflush(stdout);
    fflush(stderr);
    dup2(zSaved, zFd);
    close(zSaved);
    zSaved = -1;
}

std::string FdCapture::text() const
{
    fflush(stdout);
    fflush(stderr);
    std::string result;
    char buf[4096];
    off_t at = 0;
    for (;;) {
        const ssize_t n = pread(zFile, buf, sizeof buf, at);
        if (n <= 0)
            break;
        result.append(buf, size_t(n));
        at += n;
    }
    return result;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}
