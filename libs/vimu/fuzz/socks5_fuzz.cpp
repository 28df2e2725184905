// The SOCKS5 client reading whatever a proxy answers: method choice, credentials answer,
// reply head and bound address. No input may crash it, read past what arrived or hang it;
// it ends with an address or one of the exchange's errors.
//
// Input: one flag byte (bit 0: offer a password; bit 1: UDP ASSOCIATE), then the proxy's
// bytes. They wait in a socket pair whose proxy end then stops sending, so every read
// either finds its bytes or meets the end.
#include <vimu/error.h>
#include <vimu/socks5.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > 2048)
        return 0;
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return 0;
    const std::uint8_t flags = data[0];
    if (size > 1 && ::send(pair[1], data + 1, size - 1, MSG_NOSIGNAL) != static_cast<ssize_t>(size - 1))
        std::abort();
    ::shutdown(pair[1], SHUT_WR);
    try {
        const Vimu::IpAddr bound = Vimu::Internal::proxyHandshake(
            (flags & 2) ? 1 : 0, pair[0], "target.example:443", "user", (flags & 1) ? "secret" : "",
            Vimu::Timer(5.0));
        (void)bound;
    } catch (const Vimu::Error& e) {
        switch (e.code()) {
        case Vimu::Error::codeDefault:
        case Vimu::Error::codeInvalidArgument:
        case Vimu::Error::codeNetConnOffline:
        case Vimu::Error::codeNetProtocolViolated:
            break;
        default:
            std::abort();
        }
    }
    ::close(pair[0]);
    ::close(pair[1]);
    return 0;
}
