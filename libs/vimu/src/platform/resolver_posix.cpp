#include "resolver.h"

#include "syserror.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>

namespace Vimu::Platform {

int resolveIpv4(const char* host, const char* service, std::vector<ResolvedAddr>& out)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Stream sockets so that a service name resolves like a port number.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const int rc = getaddrinfo(host, service, &hints, &list);
    if (rc != 0)
        return rc;
    for (const addrinfo* ai = list; ai; ai = ai->ai_next) {
        if (ai->ai_family != AF_INET || !ai->ai_addr || ai->ai_addrlen < sizeof(sockaddr_in))
            continue;
        const auto* sin = reinterpret_cast<const sockaddr_in*>(ai->ai_addr);
        out.push_back(ResolvedAddr{sin->sin_addr.s_addr, ntohs(sin->sin_port)});
    }
    freeaddrinfo(list);
    return 0;
}

const char* resolverErrorText(int code)
{
    // EAI_SYSTEM leaves the real cause in errno.
    if (code == EAI_SYSTEM) {
        if (const char* text = systemErrorText(errno))
            return text;
    }
    return gai_strerror(code);
}

} // namespace Vimu::Platform
