// The library's per-process start-up object. Library code reaches it through
// moduleInternals() (which stops the process when the library is not started) or, where
// "not started" is a normal case, through Internals::internals.
#pragma once

#include <vimu/outlog.h>
#include <vimu/sync.h>
#include <vimu/vimu.h>

#include <memory>

namespace Vimu {

class AddressCache;
class SslContext;
class TlsLibraries;

namespace Platform {
class TermFifo;
}

// An owned pointer to an object of a layer that may not be built yet; whoever fills the
// slot also gives the deleter, so the object's type may stay incomplete here.
template <class T> using OwnedSlot = std::unique_ptr<T, void (*)(T*)>;

class Internals {
public:
    // setLocale: make the C library follow the user's locale.
    explicit Internals(bool setLocale);
    ~Internals();
    Internals(const Internals&) = delete;
    Internals& operator=(const Internals&) = delete;

    // Null before start-up and after the last done().
    static Internals* internals;

    // init() calls not yet matched by done(); changed only with sInc/sDec.
    volatile int useCount = 0;
    SyncEvent termEvent;
    SyncEvent hupEvent{false};
    OutLog log;
    // The networking layer's host-name cache; filled by that layer when it is built.
    OwnedSlot<AddressCache> hostCache{nullptr, nullptr};
    bool consoleHandlerInstalled = false;
    // libcrypto and libssl once a function has needed them (a PEM check or sslInit); they
    // outlive the context, which is declared after them.
    OwnedSlot<TlsLibraries> tlsLibraries{nullptr, nullptr};
    // Null while TLS is off; made by sslInit, dropped by every done().
    OwnedSlot<SslContext> tlsContext{nullptr, nullptr};
    // The other-process side of termEvent: "<pid>_te".
    std::unique_ptr<Platform::TermFifo> termFifo;
};

// The start-up object; without one it files "Vimu internals empty" and aborts.
Internals* moduleInternals();

} // namespace Vimu
