// Peer programs run as child processes of a test (Debian's microsocks and openssl, our
// Python peers), and the loopback ports they listen on.
//
//     VimuTest::Microsocks proxy;                       // on a free loopback port
//     ASSERT_TRUE(proxy.ready);
//     VimuTest::Child server({"/usr/bin/openssl", "s_server", ...});
#pragma once

#include <vimu/timer.h>

#include "support/netpeers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace VimuTest {

// A child process with a pipe to its stdin (closing it ends our Python peers) and one from
// its stdout; killed and reaped when the object goes, or when the test process dies.
class Child {
public:
    // quiet: its standard error goes to /dev/null (openssl reports every refused peer there).
    explicit Child(const std::vector<std::string>& argv, bool quiet = false)
    {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
            return;
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        zPid = ::fork();
        if (zPid == 0) {
            // A test that dies before its destructors run must not leave its peers behind.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            // dup2 onto itself keeps close-on-exec (descriptor 0 is free when CI gives no stdin).
            in[0] == 0 ? ::fcntl(0, F_SETFD, 0) : ::dup2(in[0], 0);
            out[1] == 1 ? ::fcntl(1, F_SETFD, 0) : ::dup2(out[1], 1);
            if (quiet) {
                const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
                if (null >= 0 && null != 2)
                    ::dup2(null, 2);
            }
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        zIn = in[1];
        zOut = out[0];
    }
    ~Child()
    {
        if (zIn >= 0)
            ::close(zIn);
        if (zPid > 0) {
            ::kill(zPid, SIGTERM);
            ::waitpid(zPid, nullptr, 0);
        }
        if (zOut >= 0)
            ::close(zOut);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return zPid > 0; }
    // The next line of its output, or "" when none comes in time.
    std::string line(double seconds = 20.0)
    {
        std::string s;
        const Vimu::Timer limit(seconds);
        char c;
        while (!limit.expired()) {
            if (!waitReadable(zOut, limit.restSec()))
                break;
            if (::read(zOut, &c, 1) != 1)
                break;
            if (c == '\n')
                return s;
            s += c;
        }
        return s;
    }
    // Waits for the exit; the output until then.
    std::string rest(double seconds = 30.0)
    {
        std::string s;
        for (std::string l = line(seconds); !l.empty(); l = line(seconds))
            s += l + "\n";
        return s;
    }

private:
    static bool waitReadable(int fd, double seconds)
    {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, static_cast<int>(seconds * 1000)) > 0;
    }

    pid_t zPid = -1;
    int zIn = -1;
    int zOut = -1;
};

// A loopback port that nothing listens on just now.
inline int freePort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    ::close(s);
    return ntohs(a.sin_port);
}

inline bool canConnect(int port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

struct Microsocks {
    explicit Microsocks(const std::vector<std::string>& credentials = {})
        : port(freePort()), child([&] {
              std::vector<std::string> argv{"/usr/bin/microsocks", "-i", "127.0.0.1", "-p", std::to_string(port)};
              argv.insert(argv.end(), credentials.begin(), credentials.end());
              return argv;
          }())
    {
        ready = child.started() && NetTest::eventually([&] { return canConnect(port); }, 20.0);
    }
    int port;
    Child child;
    bool ready = false;
};

inline bool haveMicrosocks()
{
    return ::access("/usr/bin/microsocks", X_OK) == 0;
}

} // namespace VimuTest
