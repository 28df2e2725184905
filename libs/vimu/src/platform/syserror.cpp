// errno, its descriptions and its Windows numbers.
#include "platform/syserror.h"

#include <cerrno>
#include <cstring>

namespace Vimu::Platform {

namespace {

struct CodePair {
    int errnoValue;
    int windowsCode;
};

// The first row of a Windows number is the one its reverse lookup gives.
constexpr CodePair kCodes[] = {
    {ENOENT, 2},
    {ENOTDIR, 3},
    {EACCES, 5},
    {EPERM, 5},
    {EEXIST, 183},
    {ENOTEMPTY, 145},
    {EWOULDBLOCK, 10035},
    {EAGAIN, 10035},
    {EINPROGRESS, 10035},
    {ENETRESET, 10052},
    {ECONNABORTED, 10053},
    {ECONNRESET, 10054},
    {EPIPE, 10054},
    {ETIMEDOUT, 10060},
    {ECONNREFUSED, 10061},
    {EADDRINUSE, 10048},
    {EADDRNOTAVAIL, 10049},
    {ENETUNREACH, 10051},
    {EHOSTUNREACH, 10065},
};

} // namespace

int lastSystemError() noexcept { return errno; }

void setLastSystemError(int code) noexcept { errno = code; }

const char* systemErrorText(int errnoValue) noexcept
{
    // Unlike strerror_r, tells an unknown value apart instead of writing "Unknown error".
    return errnoValue > 0 ? strerrordesc_np(errnoValue) : nullptr;
}

int windowsErrorCode(int errnoValue) noexcept
{
    for (const CodePair& pair : kCodes)
        if (pair.errnoValue == errnoValue)
            return pair.windowsCode;
    return errnoValue;
}

int errnoOfWindowsCode(int windowsCode) noexcept
{
    for (const CodePair& pair : kCodes)
        if (pair.windowsCode == windowsCode && pair.errnoValue != windowsCode)
            return pair.errnoValue;
    return 0;
}

} // namespace Vimu::Platform
