#include "platform/cryptosys.h"

#include <cerrno>
#include <cstring>

#include <sys/random.h>

namespace Vimu::Platform {

int randomBytes(void* out, std::size_t length) noexcept
{
    auto* dst = static_cast<unsigned char*>(out);
    while (length > 0) {
        // One call gives at most 32 MiB, and a signal may cut it short: go on until done.
        const ssize_t got = getrandom(dst, length, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        dst += got;
        length -= static_cast<std::size_t>(got);
    }
    return 0;
}

void secureZero(void* data, std::size_t length) noexcept
{
    explicit_bzero(data, length);
}

} // namespace Vimu::Platform
