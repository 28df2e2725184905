// Arbitrary bytes as the first thing an accepted connection receives: the hello step, the
// access admission and the framed receiver, through a local socket pair.
//
// The first input byte chooses the set-up: bits 0-1 the peer's access bits, bit 2 header
// reads (4 bytes a read, as a delayed port does), bit 3 an unframed connection. The rest is
// the byte stream. Whatever arrives, the receiver must deliver no more payload bytes than
// came in and must end with an error, never a crash or a runaway reservation.

#include <vimu/error.h>
#include <vimu/netconnection.h>
#include <vimu/netsocket.h>
#include <vimu/vimu.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

class Owner : public Vimu::NetConnection {
public:
    explicit Owner(bool framed) : NetConnection(false, framed, Vimu::NetParams::Connection()) {}
    ~Owner() override { setInternal(InternalRef()); }

    void adopt(const InternalRef& record) { setInternal(record); }

    void onAttach() override {}
    void onDetach() override {}
    void onTick() override {}
    void onMessage(const Vimu::Queue::Msg&) override {}
    void onExternalEvent(unsigned) override {}
    void onError(Spot, const Vimu::Error&) override {}
    void onRecv(Vimu::NetReceiver&) override {}
    void onConnect(bool) override {}
    void onDisconnect(bool) override {}
    // Not attached to a thread: count here what a home thread would hand to onRecv.
    void doRecv(const Vimu::IpAddr&, const Bytes& data) override { delivered += data.length(); }

    long delivered = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > 8192)
        return 0;
    static const bool started = [] {
        Vimu::init();
        return true;
    }();
    (void)started;

    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0)
        return 0;
    const std::uint8_t setup = data[0];
    const std::uint8_t* stream = data + 1;
    const std::size_t streamSize = size - 1;
    std::size_t written = 0;
    while (written < streamSize) {
        const ssize_t n = ::send(fds[1], stream + written, streamSize - written, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        written += static_cast<std::size_t>(n);
    }
    ::shutdown(fds[1], SHUT_WR);

    Owner owner((setup & 8) == 0);
    // The fuzzer must not spend its memory on reservations for lengths it made up.
    owner.setMaxPacketLength(1 << 16);
    Vimu::NetSocket::InternalRef record;
    try {
        record = Vimu::NetSocket::InternalRef(new Vimu::NetSocket::SocketInternal(
            fds[0], Vimu::IpAddr(), setup & 3, Vimu::NetParams::SocketConst(), owner.params(), (setup & 4) != 0, 0));
    } catch (const Vimu::Error&) {
        ::close(fds[0]);
        ::close(fds[1]);
        return 0;
    }
    owner.adopt(record);

    bool ended = false;
    for (int turn = 0; turn < 4096 && !ended; ++turn) {
        try {
            record.obj()->onReadable(&owner);
        } catch (const Vimu::Error&) {
            ended = true;
        }
    }
    // The peer closed after its bytes: the receiver has to notice, one way or another.
    if (!ended)
        std::abort();
    if (owner.delivered > static_cast<long>(written))
        std::abort();

    owner.adopt(Vimu::NetSocket::InternalRef());
    record.drop();
    ::close(fds[1]);
    return 0;
}
