// The TLS layer of the network layer: one process-wide TLS context over OpenSSL, which is
// loaded at run time (libcrypto and libssl are found by name, never linked).
//
// A program that wants TLS calls sslInit once after Vimu::init, with the process-wide
// settings (certificate, key, trusted authorities, the "mode" option list); from then on
// listeners admit TLS peers by their "enable" policy and outgoing connections start TLS as
// their own settings say. sslDone (or the library's shut-down) drops the context again.
//
//     Vimu::NetParams::SSLGlobal tls;
//     tls.ssl.mode = "enable=preferred";
//     tls.ssl.certFile = "/etc/pellora/server.crt";
//     tls.ssl.certPrivateKey = "/etc/pellora/server.key";
//     Vimu::sslInit(true, tls, keyPassword);      // 6120 / 6005 / library errors
//     ...
//     Vimu::sslDone();
//
// The "mode" option list is "name=value" items separated by ";", read without regard to
// case: "method" ("tls" or "disable", global mode only) and "enable" ("always",
// "preferred", "off"). A connection's own mode wins over the global one.
//
// Outgoing connections verify their peer unless their settings switch verifyCA off
// explicitly (0): the system's trust store and the configured CA file, and the name (or
// address) the connection was asked for, which also goes out as SNI; through a proxy the
// session runs over the tunnel to that named host. Key passwords are handed to OpenSSL
// only; they are never logged.
#pragma once

#include <vimu/global.h>
#include <vimu/netparams.h>
#include <vimu/path.h>
#include <vimu/string.h>

namespace Vimu {

// Loads the libraries and builds the context from the settings; `password` (when not
// empty) opens an encrypted context key, else the settings' privateKeyPsswd does. Nothing
// happens when a context exists already or the mode says method=disable. On failure no
// context remains. errObjectIsClosed "sslInit: Internals::internals" before Vimu::init.
VIMU_EXPORT void sslInit(bool server, const NetParams::SSLGlobal& params, const String& password);
// Drops the context; sessions still open are cut off first. The libraries stay loaded until
// the library shuts down.
VIMU_EXPORT void sslDone();
// True while a context exists.
VIMU_EXPORT bool sslIsEnabled();

// Whether a PEM source yields a certificate, or a private key without password. A source
// holding a line feed is PEM text, anything else a file path. They load the libraries when
// nothing has yet (no context is needed); false when that fails. Never throw.
VIMU_EXPORT bool sslCheckPemCert(const String& source);
VIMU_EXPORT bool sslCheckPemKey(const String& source);
// The per-user file "<name>.<middle>.<ext>", else "<name>.<ext>", from the personal then
// the global configuration folders of the program; empty when none exists.
VIMU_EXPORT Path sslFindUserFile(const String& name, const String& middle, const String& ext);

// The value of an option from a connection's mode, else from the context's mode; null
// when neither has it. 6005 for a malformed option list.
VIMU_EXPORT String sslOption(const String& name, const String& connectionMode);
// The "enable" policy: 0 off, 1 preferred (also when absent), 2 always; 6005 "Invalid SSL
// config option for 'ssl' :" for any other value.
VIMU_EXPORT int sslEnableMode(const String& connectionMode);
// The effective verbosity: the record's verboseInfo when given (0 or more), else the
// context's; -1 when neither says.
VIMU_EXPORT int sslVerboseLevel(const NetParams::SSL* settings);
// A certificate was installed in the context.
VIMU_EXPORT bool sslHasCertificate();
// Whether the first bytes of a stream are a TLS ClientHello (a TLS record or an SSLv2-style
// hello).
VIMU_EXPORT bool sslIsClientHello(const char* bytes, int length);

} // namespace Vimu
