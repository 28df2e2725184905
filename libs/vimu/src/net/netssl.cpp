// The TLS layer: OpenSSL bound at run time, the process-wide context, sessions of socket
// records (handshakes, reads, writes, close) and the PEM helpers.

#include <vimu/netssl.h>

#include <vimu/file.h>
#include <vimu/library.h>
#include <vimu/log.h>
#include <vimu/outlog.h>
#include <vimu/varmap.h>
#include <vimu/xmlroot.h>

#include "net/netssl_p.h"
#include "core/vimu_p.h"

#include <arpa/inet.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <unordered_map>

namespace Vimu {

namespace Internal::Ossl {

// Opaque OpenSSL objects; only pointers to them cross the boundary.
struct Ctx;
struct Method;
struct Bio;
struct X509;
struct EvpPkey;
struct StoreCtx;
struct NameStack;
struct VerifyParam;
struct Store;

using InfoCallback = void(const Ssl*, int, int);
using VerifyCallback = int(int, StoreCtx*);
using PasswordCallback = int(char*, int, int, void*);

// SSL_get_error results.
constexpr int errorNone = 0;
constexpr int errorSsl = 1;
constexpr int errorWantRead = 2;
constexpr int errorWantWrite = 3;
constexpr int errorWantX509Lookup = 4;
constexpr int errorSyscall = 5;
constexpr int errorZeroReturn = 6;

constexpr int verifyNone = 0;
constexpr int verifyPeer = 1;
// Peer, fail without a peer certificate, ask a client once.
constexpr int verifyRequirePeer = 7;

constexpr int ctrlSetTlsextHostname = 55;
constexpr int ctrlSetVerifyCertStore = 106;
constexpr long nameTypeHostName = 0;

// Info callback flags.
constexpr int cbLoop = 0x01;
constexpr int cbExit = 0x02;
constexpr int cbRead = 0x04;
constexpr int cbAlert = 0x4000;
constexpr int stConnect = 0x1000;
constexpr int stAccept = 0x2000;

// Error code fields (OpenSSL 3 layout).
constexpr unsigned long errSystemFlag = 0x80000000ul;
constexpr unsigned long errReasonMask = 0x7FFFFFul;
constexpr int libSsl = 20;
constexpr int reasonPacketLengthTooLong = 198;
constexpr int reasonWrongVersionNumber = 267;
constexpr int reasonHttpRequest = 156;
constexpr int reasonHttpsProxyRequest = 155;
constexpr int reasonUnknownProtocol = 252;
constexpr int reasonRecordLengthMismatch = 213;
constexpr int reasonUnexpectedEof = 294;

int errLib(unsigned long e)
{
    return (e & errSystemFlag) ? 2 : static_cast<int>((e >> 23) & 0xFF);
}

int errReason(unsigned long e)
{
    return (e & errSystemFlag) ? 0 : static_cast<int>(e & errReasonMask);
}

} // namespace Internal::Ossl

namespace {

using namespace Internal::Ossl;
using Internal::Ossl::Ssl;

LibraryTag gCryptoTag;
LibraryTag gSslTag;

// ---- crypto ----
LibraryProc<unsigned long()> pERR_get_error("ERR_get_error", gCryptoTag);
LibraryProc<void(unsigned long, char*, std::size_t)> pERR_error_string_n("ERR_error_string_n", gCryptoTag);
LibraryProc<const char*(unsigned long)> pERR_reason_error_string("ERR_reason_error_string", gCryptoTag);
LibraryProc<unsigned long(const char**, int*)> pERR_peek_last_error_line("ERR_peek_last_error_line", gCryptoTag);
LibraryProc<unsigned long()> pERR_peek_error("ERR_peek_error", gCryptoTag);
LibraryProc<Bio*(const void*, int)> pBIO_new_mem_buf("BIO_new_mem_buf", gCryptoTag);
LibraryProc<int(Bio*)> pBIO_free("BIO_free", gCryptoTag);
LibraryProc<void(EvpPkey*)> pEVP_PKEY_free("EVP_PKEY_free", gCryptoTag);
LibraryProc<void(X509*)> pX509_free("X509_free", gCryptoTag);
LibraryProc<X509*(Bio*, X509**, PasswordCallback*, void*)> pPEM_read_bio_X509("PEM_read_bio_X509", gCryptoTag);
LibraryProc<EvpPkey*(Bio*, EvpPkey**, PasswordCallback*, void*)> pPEM_read_bio_PrivateKey("PEM_read_bio_PrivateKey",
                                                                                          gCryptoTag);
LibraryProc<int(VerifyParam*, const char*)> pX509_VERIFY_PARAM_set1_ip_asc("X509_VERIFY_PARAM_set1_ip_asc", gCryptoTag);
LibraryProc<const char*(long)> pX509_verify_cert_error_string("X509_verify_cert_error_string", gCryptoTag);
LibraryProc<Store*()> pX509_STORE_new("X509_STORE_new", gCryptoTag);
LibraryProc<void(Store*)> pX509_STORE_free("X509_STORE_free", gCryptoTag);
LibraryProc<int(Store*)> pX509_STORE_set_default_paths("X509_STORE_set_default_paths", gCryptoTag);
LibraryProc<int(Store*, const char*, const char*)> pX509_STORE_load_locations("X509_STORE_load_locations", gCryptoTag);
// Resolved so that a library missing them is refused; not called.
LibraryProc<void()> pPEM_ASN1_read_bio("PEM_ASN1_read_bio", gCryptoTag);
LibraryProc<void()> pd2i_X509("d2i_X509", gCryptoTag);
LibraryProc<void()> pd2i_PrivateKey("d2i_PrivateKey", gCryptoTag);
LibraryProc<void()> pX509_get_subject_name("X509_get_subject_name", gCryptoTag);
LibraryProc<void()> pX509_NAME_oneline("X509_NAME_oneline", gCryptoTag);

// ---- ssl ----
LibraryProc<const char*(const Ssl*)> pSSL_state_string_long("SSL_state_string_long", gSslTag);
LibraryProc<const char*(int)> pSSL_alert_type_string_long("SSL_alert_type_string_long", gSslTag);
LibraryProc<const char*(int)> pSSL_alert_desc_string_long("SSL_alert_desc_string_long", gSslTag);
LibraryProc<const Method*()> pTLS_method("TLS_method", gSslTag);
LibraryProc<Ctx*(const Method*)> pSSL_CTX_new("SSL_CTX_new", gSslTag);
LibraryProc<void(Ctx*)> pSSL_CTX_free("SSL_CTX_free", gSslTag);
LibraryProc<void(Ctx*, InfoCallback*)> pSSL_CTX_set_info_callback("SSL_CTX_set_info_callback", gSslTag);
LibraryProc<int(Ctx*, X509*)> pSSL_CTX_use_certificate("SSL_CTX_use_certificate", gSslTag);
LibraryProc<int(Ctx*, EvpPkey*)> pSSL_CTX_use_PrivateKey("SSL_CTX_use_PrivateKey", gSslTag);
LibraryProc<NameStack*(const char*)> pSSL_load_client_CA_file("SSL_load_client_CA_file", gSslTag);
LibraryProc<void(Ctx*, NameStack*)> pSSL_CTX_set_client_CA_list("SSL_CTX_set_client_CA_list", gSslTag);
LibraryProc<int(Ctx*, const char*, const char*)> pSSL_CTX_load_verify_locations("SSL_CTX_load_verify_locations",
                                                                                 gSslTag);
LibraryProc<void(Ctx*, int, VerifyCallback*)> pSSL_CTX_set_verify("SSL_CTX_set_verify", gSslTag);
LibraryProc<void(Ssl*, InfoCallback*)> pSSL_set_info_callback("SSL_set_info_callback", gSslTag);
LibraryProc<int(Ssl*, X509*)> pSSL_use_certificate("SSL_use_certificate", gSslTag);
LibraryProc<int(Ssl*, EvpPkey*)> pSSL_use_PrivateKey("SSL_use_PrivateKey", gSslTag);
LibraryProc<void(Ssl*, int, VerifyCallback*)> pSSL_set_verify("SSL_set_verify", gSslTag);
LibraryProc<int(const Ssl*)> pSSL_get_verify_mode("SSL_get_verify_mode", gSslTag);
LibraryProc<long(const Ssl*)> pSSL_get_verify_result("SSL_get_verify_result", gSslTag);
LibraryProc<int(Ssl*, const char*)> pSSL_set1_host("SSL_set1_host", gSslTag);
LibraryProc<VerifyParam*(Ssl*)> pSSL_get0_param("SSL_get0_param", gSslTag);
LibraryProc<long(Ssl*, int, long, void*)> pSSL_ctrl("SSL_ctrl", gSslTag);
LibraryProc<Ssl*(Ctx*)> pSSL_new("SSL_new", gSslTag);
LibraryProc<int(Ssl*, int)> pSSL_set_fd("SSL_set_fd", gSslTag);
LibraryProc<void(Ssl*)> pSSL_free("SSL_free", gSslTag);
LibraryProc<int(Ssl*)> pSSL_accept("SSL_accept", gSslTag);
LibraryProc<int(Ssl*)> pSSL_connect("SSL_connect", gSslTag);
LibraryProc<int(const Ssl*, int)> pSSL_get_error("SSL_get_error", gSslTag);
LibraryProc<int(Ssl*)> pSSL_shutdown("SSL_shutdown", gSslTag);
LibraryProc<int(Ssl*, void*, int)> pSSL_read("SSL_read", gSslTag);
LibraryProc<int(Ssl*, const void*, int)> pSSL_write("SSL_write", gSslTag);
LibraryProc<void()> pSSL_CTX_ctrl("SSL_CTX_ctrl", gSslTag);
LibraryProc<void()> pSSL_CTX_use_certificate_file("SSL_CTX_use_certificate_file", gSslTag);
LibraryProc<void()> pSSL_CTX_use_PrivateKey_file("SSL_CTX_use_PrivateKey_file", gSslTag);
// OpenSSL 3 names the counted form SSL_get1_peer_certificate; 1.1 had SSL_get_peer_certificate.
LibraryProc<X509*(const Ssl*)> pSSL_get1_peer_certificate("SSL_get1_peer_certificate", gSslTag, true);
LibraryProc<X509*(const Ssl*)> pSSL_get_peer_certificate("SSL_get_peer_certificate", gSslTag, true);
LibraryProc<X509*(const Ssl*)> pSSL_get0_peer_certificate("SSL_get0_peer_certificate", gSslTag, true);

// Every entry, so that unloading can forget their addresses.
LibraryProcProto* const gAllProcs[] = {
    &pERR_get_error, &pERR_error_string_n, &pERR_reason_error_string, &pERR_peek_last_error_line, &pERR_peek_error,
    &pBIO_new_mem_buf, &pBIO_free, &pEVP_PKEY_free, &pX509_free, &pPEM_read_bio_X509, &pPEM_read_bio_PrivateKey,
    &pX509_VERIFY_PARAM_set1_ip_asc, &pX509_verify_cert_error_string, &pX509_STORE_new, &pX509_STORE_free,
    &pX509_STORE_set_default_paths, &pX509_STORE_load_locations, &pPEM_ASN1_read_bio, &pd2i_X509,
    &pd2i_PrivateKey, &pX509_get_subject_name, &pX509_NAME_oneline, &pSSL_state_string_long,
    &pSSL_alert_type_string_long, &pSSL_alert_desc_string_long, &pTLS_method, &pSSL_CTX_new, &pSSL_CTX_free,
    &pSSL_CTX_set_info_callback, &pSSL_CTX_use_certificate, &pSSL_CTX_use_PrivateKey, &pSSL_load_client_CA_file,
    &pSSL_CTX_set_client_CA_list, &pSSL_CTX_load_verify_locations,
    &pSSL_CTX_set_verify, &pSSL_set_info_callback, &pSSL_use_certificate, &pSSL_use_PrivateKey, &pSSL_set_verify,
    &pSSL_get_verify_mode, &pSSL_get_verify_result, &pSSL_set1_host, &pSSL_get0_param, &pSSL_ctrl, &pSSL_new,
    &pSSL_set_fd, &pSSL_free, &pSSL_accept, &pSSL_connect, &pSSL_get_error, &pSSL_shutdown, &pSSL_read, &pSSL_write,
    &pSSL_CTX_ctrl, &pSSL_CTX_use_certificate_file, &pSSL_CTX_use_PrivateKey_file, &pSSL_get1_peer_certificate,
    &pSSL_get_peer_certificate, &pSSL_get0_peer_certificate};

// Numbers the sessions in the verbose log only.
std::atomic<std::uint32_t> gSessionCounter{0};

// ---- The session table ----

std::mutex gSessionLock;
std::unordered_map<std::uint64_t, Internal::SslSessionRef> gSessions;
// Plain streams skip the table while no session exists at all.
std::atomic<int> gSessionCount{0};

void registerSession(std::uint64_t serial, const Internal::SslSessionRef& session)
{
    std::lock_guard<std::mutex> hold(gSessionLock);
    gSessions[serial] = session;
    gSessionCount.store(static_cast<int>(gSessions.size()), std::memory_order_release);
}

Internal::SslSessionRef takeSession(std::uint64_t serial)
{
    std::lock_guard<std::mutex> hold(gSessionLock);
    auto it = gSessions.find(serial);
    if (it == gSessions.end())
        return Internal::SslSessionRef();
    Internal::SslSessionRef session = std::move(it->second);
    gSessions.erase(it);
    gSessionCount.store(static_cast<int>(gSessions.size()), std::memory_order_release);
    return session;
}

} // namespace

// ---- The libraries ----

// libcrypto and libssl, loaded by the first function that needs OpenSSL: sslInit, by the
// names its settings give, or a PEM check, by the usual names (the program checks the
// certificates a user imports without ever starting TLS itself). They stay loaded until the
// library shuts down; contexts come and go over them.
class TlsLibraries {
public:
    // Empty names: the usual ones.
    TlsLibraries(const String& cryptoName, const String& sslName);
    ~TlsLibraries();
    TlsLibraries(const TlsLibraries&) = delete;
    TlsLibraries& operator=(const TlsLibraries&) = delete;

    const String cryptoName;
    const String sslName;
    std::unique_ptr<LibraryImporter> crypto;
    std::unique_ptr<LibraryImporter> ssl;
};

namespace {

// The library by its configured name, else by the usual one (the platform layer maps the
// usual names to OpenSSL 3's files).
std::unique_ptr<LibraryImporter> importLibrary(const String& name, const char* usual, const char* tagName,
                                               const LibraryTag& tag)
{
    const String candidate(usual);
    const Path path = !name.isEmpty() ? LibraryImporter::findImportLib(name, String(tagName))
                                      : LibraryImporter::findImportLib(1, &candidate, String(tagName));
    return std::make_unique<LibraryImporter>(path, tag);
}

} // namespace

TlsLibraries::TlsLibraries(const String& cryptoName_, const String& sslName_)
    : cryptoName(cryptoName_),
      sslName(sslName_),
      crypto(importLibrary(cryptoName, "libcrypto-1_1-x64.dll", "crypto", gCryptoTag)),
      ssl(importLibrary(sslName, "libssl-1_1-x64.dll", "ssl", gSslTag))
{
}

TlsLibraries::~TlsLibraries()
{
    ssl.reset();
    crypto.reset();
    // The addresses pointed into the unloaded files.
    for (LibraryProcProto* proc : gAllProcs)
        proc->address = nullptr;
}

namespace {

// Guards loading and replacing the libraries, and the PEM checks that use them without a
// context.
std::mutex gLibraryLock;

// The libraries by these names: kept when loaded by them already, else (re)loaded. The
// caller holds gLibraryLock, and no context exists that could use a library being replaced.
TlsLibraries& loadLibraries(Internals& internals, const String& cryptoName, const String& sslName)
{
    TlsLibraries* loaded = internals.tlsLibraries.get();
    if (loaded && loaded->cryptoName == cryptoName && loaded->sslName == sslName)
        return *loaded;
    internals.tlsLibraries.reset();
    internals.tlsLibraries =
        OwnedSlot<TlsLibraries>(new TlsLibraries(cryptoName, sslName), [](TlsLibraries* l) { delete l; });
    return *internals.tlsLibraries;
}

} // namespace

// ---- The context ----

class SslContext {
public:
    // The libraries are loaded by then.
    explicit SslContext(const NetParams::SSLGlobal& given);
    ~SslContext();
    SslContext(const SslContext&) = delete;
    SslContext& operator=(const SslContext&) = delete;

    void setup(bool flag, const String& password);

    NetParams::SSLGlobal settings;
    Ctx* context = nullptr;
    // What outgoing connections trust: the system's authorities and the CA file. Accepted
    // peers (client certificates) are checked against the CA file alone.
    Store* serverTrust = nullptr;
    String keyPassword;
    bool certificateLoaded = false;
    bool initFlag = false;
};

namespace {

SslContext* currentContext()
{
    Internals* internals = Internals::internals;
    return internals ? internals->tlsContext.get() : nullptr;
}

SslContext& requireContext(const char* who)
{
    SslContext* context = currentContext();
    if (!context)
        throw errObjectIsClosed(String(who) << ": no TLS context");
    return *context;
}

String fromLocal(const char* text)
{
    return text ? String::fromLocalMultiByte(text) : String();
}

void sslDrainErrors()
{
    const char* file = nullptr;
    int line = 0;
    pERR_peek_last_error_line.get()(&file, &line);
    while (pERR_get_error.get()() != 0) {
    }
}

int contextVerbose()
{
    SslContext* context = currentContext();
    return context ? context->settings.ssl.verboseInfo : -1;
}

Error sslLastError(const String& prefix = String())
{
    const unsigned long code = pERR_get_error.get()();
    if (code == 0) {
        Error empty(Error::codeDefault, "SSL error is empty");
        if (!prefix.isEmpty())
            empty << prefix;
        return empty;
    }
    Error e(Error::codeNetSslIOError, prefix.isEmpty() ? String("SSL Error : ") : prefix);
    char text[256] = {};
    pERR_error_string_n.get()(code, text, sizeof text);
    e << fromLocal(text);
    if (const char* reason = pERR_reason_error_string.get()(code))
        e << " Reason: " << fromLocal(reason);
    if (contextVerbose() > 0)
        printDebug(0, String("SSL error: ") + e.msg());
    return e;
}

Error sslResultError(int result, const char* operation)
{
    Error e;
    switch (result) {
    case errorNone:
        e = Error(Error::codeDefault, "ssl : SSL_ERROR_NONE");
        break;
    case errorSsl:
        e = Error(Error::codeNetSslIOError, "ssl : code:SSL_ERROR_SSL : ");
        break;
    case errorWantX509Lookup:
        e = Error(Error::codeNetSslIOError, "ssl : code:SSL_ERROR_WANT_X509_LOOKUP : ");
        break;
    case errorSyscall:
        e = Error(Error::codeNetSslIOError,
                  String("ssl : code:SSL_ERROR_SYSCALL sys_err: %1 : ").a(Error::lastSysErr().code()));
        break;
    case errorZeroReturn:
        e = Error(Error::codeNetSslIOError, "ssl : code:SSL_ERROR_ZERO_RETURN : ");
        break;
    default:
        e = Error(Error::codeNetSslIOError, String("ssl : unrecognized SSL error code( %1) : ").a(result));
        break;
    }
    e << operation;
    return e;
}

// Never prompts: OpenSSL's own fallback would ask on the terminal, which hangs a server.
int passwordCallback(char* buffer, int size, int, void* user)
{
    if (!user || size <= 0)
        return -1;
    const char* password = static_cast<const char*>(user);
    const int length = std::min(static_cast<int>(std::strlen(password)), size);
    std::memcpy(buffer, password, static_cast<std::size_t>(length));
    return length;
}

// The PEM bytes of a source: the text itself when it holds a line feed, else the file.
std::string pemBytes(const String& source, String& name)
{
    if (source.contains(Char('\n'))) {
        name = String("<from memory>");
        return std::string(reinterpret_cast<const char*>(source.constData()), static_cast<std::size_t>(source.size().bytes()));
    }
    name = source;
    File file{Path(source), File::omRead};
    const Buffer<char, 2048> all = file.readAll();
    return std::string(all.constData(), static_cast<std::size_t>(all.length()));
}

X509* loadCertificate(const String& source)
{
    String name;
    const std::string bytes = pemBytes(source, name);
    Bio* bio = pBIO_new_mem_buf.get()(bytes.data(), static_cast<int>(bytes.size()));
    if (!bio)
        throw sslLastError("BIO_new_mem_buf");
    X509* certificate = pPEM_read_bio_X509.get()(bio, nullptr, nullptr, nullptr);
    pBIO_free.get()(bio);
    if (!certificate) {
        sslDrainErrors();
        throw Error(Error::codeInvalidArgument, String("Load certificate failed : ") + name);
    }
    return certificate;
}

// `password` null: the key must be unencrypted.
EvpPkey* loadPrivateKey(const String& source, const String& password)
{
    String name;
    const std::string bytes = pemBytes(source, name);
    Bio* bio = pBIO_new_mem_buf.get()(bytes.data(), static_cast<int>(bytes.size()));
    if (!bio)
        throw sslLastError("BIO_new_mem_buf");
    // The password goes to OpenSSL zero-terminated and nowhere else.
    std::string secret = password.isNull() ? std::string()
                                           : std::string(reinterpret_cast<const char*>(password.constData()),
                                                         static_cast<std::size_t>(password.size().bytes()));
    EvpPkey* key =
        pPEM_read_bio_PrivateKey.get()(bio, nullptr, passwordCallback, password.isNull() ? nullptr : secret.data());
    std::fill(secret.begin(), secret.end(), '\0');
    pBIO_free.get()(bio);
    if (!key) {
        sslDrainErrors();
        throw Error(Error::codeInvalidArgument, String("Load private key failed : ") + name);
    }
    return key;
}

void sslInfoCallback(const Ssl* ssl, int where, int result)
{
    const char* label = (where & stConnect) ? "SSL::connect" : (where & stAccept) ? "SSL::accept" : "undefined";
    if (where & cbLoop) {
        printDebug(0, String("%1 : %2").a(String(label)).a(fromLocal(pSSL_state_string_long.get()(ssl))));
    } else if (where & cbAlert) {
        printDebug(0, String("%1 : alertType: '%2' alertDesc: '%3'")
                          .a(String((where & cbRead) ? "SSL_read" : "SSL_write"))
                          .a(fromLocal(pSSL_alert_type_string_long.get()(result)))
                          .a(fromLocal(pSSL_alert_desc_string_long.get()(result))));
    } else if (where & cbExit) {
        if (result == 0)
            printDebug(0, String("%1 : FAILED in %2").a(String(label)).a(fromLocal(pSSL_state_string_long.get()(ssl))));
        else if (result <= -2)
            printDebug(0, String("%1 : error in %2").a(String(label)).a(fromLocal(pSSL_state_string_long.get()(ssl))));
    }
}

// OpenSSL's own chain verification decides.
int sslVerifyCallback(int preverified, StoreCtx*)
{
    return preverified;
}

bool isIpv4Literal(const String& host)
{
    in_addr parsed{};
    return host.utf8() && ::inet_pton(AF_INET, host.utf8(), &parsed) == 1;
}

// The host part of "host:port".
String hostOf(const String& address)
{
    if (!address.utf8())
        return String();
    const std::string text(address.utf8());
    const std::size_t colon = text.rfind(':');
    return String(colon == std::string::npos ? text.c_str() : text.substr(0, colon).c_str());
}

} // namespace

SslContext::SslContext(const NetParams::SSLGlobal& given) : settings(given)
{
}

SslContext::~SslContext()
{
    // Sessions still open belong to records that may outlive us: their OpenSSL objects go
    // now, and the records find a closed session from here on.
    {
        std::lock_guard<std::mutex> hold(gSessionLock);
        for (auto& entry : gSessions) {
            std::lock_guard<std::mutex> session(entry.second->lock);
            if (entry.second->ssl) {
                pSSL_free.get()(entry.second->ssl);
                entry.second->ssl = nullptr;
            }
        }
    }
    if (serverTrust)
        pX509_STORE_free.get()(serverTrust);
    serverTrust = nullptr;
    if (context)
        pSSL_CTX_free.get()(context);
    context = nullptr;
}

void SslContext::setup(bool flag, const String& password)
{
    initFlag = flag;
    const String method = sslOption(String("method"), String());
    if (!method.isNull() && method != String("tls"))
        throw Error(Error::codeInvalidArgument, String("Invalid SSL <method> option for 'ssl' :") + method);
    context = pSSL_CTX_new.get()(pTLS_method.get()());
    if (!context)
        throw Error(Error::codeGeneralSystemFailure, "Create SSL context failed");
    if (settings.ssl.verboseInfo > 0)
        pSSL_CTX_set_info_callback.get()(context, sslInfoCallback);
    if (!settings.ssl.certFile.isEmpty()) {
        X509* certificate = loadCertificate(settings.ssl.certFile);
        const int result = pSSL_CTX_use_certificate.get()(context, certificate);
        pX509_free.get()(certificate);
        if (result <= 0)
            throw sslLastError("load SSL certificate failed");
        certificateLoaded = true;
    }
    if (!password.isEmpty())
        keyPassword = password;
    else if (!settings.ssl.privateKeyPsswd.isEmpty())
        keyPassword = settings.ssl.privateKeyPsswd;
    if (!settings.ssl.certPrivateKey.isEmpty()) {
        EvpPkey* key = loadPrivateKey(settings.ssl.certPrivateKey, keyPassword);
        const int result = pSSL_CTX_use_PrivateKey.get()(context, key);
        pEVP_PKEY_free.get()(key);
        if (result <= 0)
            throw sslLastError("load SSL private-key failed");
    }
    serverTrust = pX509_STORE_new.get()();
    if (!serverTrust)
        throw sslLastError("X509_STORE_new");
    // A system without a trust store of its own has the configured file only.
    if (pX509_STORE_set_default_paths.get()(serverTrust) != 1)
        sslDrainErrors();
    if (!settings.caCertFile.isEmpty() && Path(settings.caCertFile).isFile()) {
        const Buffer<char, 256> local = settings.caCertFile.toLocalMultiByte();
        if (NameStack* names = pSSL_load_client_CA_file.get()(local.constData()))
            pSSL_CTX_set_client_CA_list.get()(context, names);
        else
            sslDrainErrors();
        if (pSSL_CTX_load_verify_locations.get()(context, local.constData(), nullptr) == 0)
            throw sslLastError(String("load CA cert failed ") + settings.caCertFile);
        if (pX509_STORE_load_locations.get()(serverTrust, local.constData(), nullptr) == 0)
            throw sslLastError(String("load CA cert failed ") + settings.caCertFile);
    }
    pSSL_CTX_set_verify.get()(context, settings.ssl.verifyCA > 0 ? verifyRequirePeer : verifyNone, sslVerifyCallback);
}

// ---- Exported functions ----

void sslInit(bool server, const NetParams::SSLGlobal& params, const String& password)
{
    Internals* internals = Internals::internals;
    if (!internals)
        throw errObjectIsClosed("sslInit: Internals::internals");
    String method;
    {
        const String mode = params.ssl.mode.isEmpty() ? String() : params.ssl.mode.asLower();
        if (!mode.isEmpty())
            method = VarMap(mode, Char(';')).value(String("method"));
    }
    if (internals->tlsContext || method == String("disable"))
        return;
    {
        std::lock_guard<std::mutex> hold(gLibraryLock);
        const TlsLibraries& libraries = loadLibraries(*internals, params.libraryCrypto, params.librarySSL);
        if (params.ssl.verboseInfo > 0)
            printDebug(0, String("SSL: Dynamic loaded: %1, %2").a(*libraries.ssl->library().path()).a(*libraries.crypto->library().path()));
    }
    auto* context = new SslContext(params);
    internals->tlsContext = OwnedSlot<SslContext>(context, [](SslContext* c) { delete c; });
    try {
        context->setup(server, password);
    } catch (...) {
        internals->tlsContext.reset();
        throw;
    }
}

void sslDone()
{
    if (Internals* internals = Internals::internals)
        internals->tlsContext.reset();
}

bool sslIsEnabled()
{
    // Before start-up there is no context either; asking is no error.
    return currentContext() != nullptr;
}

namespace {

// Runs a PEM check over the loaded libraries, loading them first when no function has
// needed them yet; false when they cannot be loaded (or the library is not started).
template <class Check> bool withLibraries(Check check)
{
    Internals* internals = Internals::internals;
    if (!internals)
        return false;
    std::lock_guard<std::mutex> hold(gLibraryLock);
    try {
        if (!internals->tlsLibraries)
            loadLibraries(*internals, String(), String());
        return check();
    } catch (const Error&) {
        return false;
    }
}

} // namespace

bool sslCheckPemCert(const String& source)
{
    return withLibraries([&] {
        X509* certificate = loadCertificate(source);
        pX509_free.get()(certificate);
        return true;
    });
}

bool sslCheckPemKey(const String& source)
{
    return withLibraries([&] {
        EvpPkey* key = loadPrivateKey(source, String());
        pEVP_PKEY_free.get()(key);
        return true;
    });
}

Path sslFindUserFile(const String& name, const String& middle, const String& ext)
{
    const String app = out().prompt(OutLog::ltProgram);
    const String names[2] = {name + String(".") + middle + String(".") + ext, name + String(".") + ext};
    Path found;
    for (const String& fileName : names) {
        found = xmlDoubleRoot::xFindPersonalCfg(fileName, String(), app, String());
        if (~found)
            return found;
        found = xmlDoubleRoot::xFindGlobalCfg(fileName, String(), app);
        if (~found)
            return found;
    }
    return found;
}

String sslOption(const String& name, const String& connectionMode)
{
    if (!connectionMode.isEmpty()) {
        const VarMap own(connectionMode.asLower(), Char(';'));
        if (own.hasVar(name))
            return own.value(name);
    }
    SslContext* context = currentContext();
    if (!context || context->settings.ssl.mode.isEmpty())
        return String();
    return VarMap(context->settings.ssl.mode.asLower(), Char(';')).value(name);
}

int sslEnableMode(const String& connectionMode)
{
    const String value = sslOption(String("enable"), connectionMode);
    if (value.isNull() || value == String("preferred"))
        return 1;
    if (value == String("always"))
        return 2;
    if (value == String("off"))
        return 0;
    throw Error(Error::codeInvalidArgument, String("Invalid SSL config option for 'ssl' :") + value);
}

int sslVerboseLevel(const NetParams::SSL* settings)
{
    if (settings && settings->verboseInfo >= 0)
        return settings->verboseInfo;
    return contextVerbose();
}

bool sslHasCertificate()
{
    SslContext* context = currentContext();
    return context && context->certificateLoaded;
}

bool sslIsClientHello(const char* bytes, int length)
{
    if (!bytes || length < 11)
        return false;
    const auto* u = reinterpret_cast<const unsigned char*>(bytes);
    const auto s = [bytes](int i) { return static_cast<signed char>(bytes[i]); };
    if (u[0] == 22)
        return u[5] == 1 && s(1) < 10 && s(2) < 20 && s(9) < 10 && s(10) < 20;
    if (u[0] == 128)
        return u[1] == length - 2 && u[2] == 1 && u[3] < 10 && u[4] < 10 && u[9] == 0 && u[10] >= 16 && u[10] <= 32;
    return false;
}

// ---- Sessions ----

namespace Internal {

SslSessionRef sslSessionOf(const NetSocket::SocketInternal& record)
{
    if (gSessionCount.load(std::memory_order_acquire) == 0)
        return SslSessionRef();
    std::lock_guard<std::mutex> hold(gSessionLock);
    auto it = gSessions.find(record.serial());
    return it == gSessions.end() ? SslSessionRef() : it->second;
}

bool sslTraceOn(const NetParams::SSL* settings)
{
    return currentContext() && sslVerboseLevel(settings) >= 2;
}

namespace {

// The session's own settings over the context's (session set-up).
void setupSession(SslContext& context, Ssl* ssl, const NetParams::SSL& s, bool connecting)
{
    const int verbose = s.verboseInfo >= 0 ? s.verboseInfo : context.settings.ssl.verboseInfo;
    pSSL_set_info_callback.get()(ssl, verbose >= 1 ? sslInfoCallback : nullptr);
    if (!s.certFile.isEmpty()) {
        X509* certificate = loadCertificate(s.certFile);
        const int result = pSSL_use_certificate.get()(ssl, certificate);
        pX509_free.get()(certificate);
        if (result < 1)
            throw sslLastError(String("load SSL certificate failed ") + s.certFile);
    }
    const String& password = !s.privateKeyPsswd.isNull() ? s.privateKeyPsswd : context.keyPassword;
    if (!s.certPrivateKey.isEmpty()) {
        EvpPkey* key = loadPrivateKey(s.certPrivateKey, password);
        const int result = pSSL_use_PrivateKey.get()(ssl, key);
        pEVP_PKEY_free.get()(key);
        if (result < 1)
            throw sslLastError(String("load SSL private-key failed ") + s.certPrivateKey);
    }
    const int verify = s.verifyCA >= 0 ? s.verifyCA : context.settings.ssl.verifyCA;
    int mode;
    if (connecting) {
        // A client that does not check its server talks to whoever answers: checking is on
        // unless switched off explicitly.
        mode = verify == 0 ? verifyNone : verifyPeer;
        if (pSSL_ctrl.get()(ssl, ctrlSetVerifyCertStore, 1, context.serverTrust) != 1)
            throw sslLastError("SSL verify store");
    } else
        mode = verify > 0 ? verifyRequirePeer : verifyNone;
    pSSL_set_verify.get()(ssl, mode, sslVerifyCallback);
}

void setPeerName(Ssl* ssl, const String& host)
{
    if (host.isEmpty())
        return;
    if (isIpv4Literal(host)) {
        // Addresses are checked against the certificate's IP entries; SNI carries names only.
        if (pX509_VERIFY_PARAM_set1_ip_asc.get()(pSSL_get0_param.get()(ssl), host.utf8()) != 1)
            throw sslLastError(String("SSL peer address ") + host);
        return;
    }
    if (pSSL_set1_host.get()(ssl, host.utf8()) != 1)
        throw sslLastError(String("SSL peer name ") + host);
    pSSL_ctrl.get()(ssl, ctrlSetTlsextHostname, nameTypeHostName, const_cast<char*>(host.utf8()));
}

bool peerVerified(Ssl* ssl)
{
    if (!(pSSL_get_verify_mode.get()(ssl) & verifyPeer))
        return false;
    if (pSSL_get_verify_result.get()(ssl) != 0)
        return false;
    X509* peer = nullptr;
    if (pSSL_get1_peer_certificate.isResolved())
        peer = pSSL_get1_peer_certificate.get()(ssl);
    else if (pSSL_get_peer_certificate.isResolved())
        peer = pSSL_get_peer_certificate.get()(ssl);
    if (!peer)
        return false;
    pX509_free.get()(peer);
    return true;
}

// The error of a handshake step; for a refused certificate the reason OpenSSL found.
Error handshakeError(Ssl* ssl, int error, const char* name)
{
    Error e = sslResultError(error, name);
    const unsigned long first = pERR_peek_error.get()();
    if (first != 0) {
        char text[256] = {};
        pERR_error_string_n.get()(first, text, sizeof text);
        e << fromLocal(text);
    }
    const long verify = pSSL_get_verify_result.get()(ssl);
    if (verify != 0)
        e << " verify: " << fromLocal(pX509_verify_cert_error_string.get()(verify));
    return e;
}

// Marks handshake errors that mean "no TLS on the other side" for sslPeerSpeaksNoTls.
const char* const kNoTlsMark = "[peer does not speak TLS]";

void establish(NetSocket::SocketInternal& record, const NetParams::SSL& settings, const String& host,
               const Timer& timer, bool connecting)
{
    SslContext& context = requireContext(connecting ? "sslConnect" : "sslAccept");
    const int verbose = sslVerboseLevel(&settings);
    const int level = verbose >= 1 ? 0 : 6;
    const char* name = connecting ? "connect()" : "accept()";
    if (verbose >= 1) {
        printDebug(0, String("SSL : ------------------"));
        printDebug(0, String("SSL : new session : %1 ").a(static_cast<unsigned int>(++gSessionCounter)));
    }
    sslDrainErrors();
    Ssl* ssl = nullptr;
    try {
        ssl = pSSL_new.get()(context.context);
        if (!ssl)
            throw sslLastError();
        setupSession(context, ssl, settings, connecting);
        if (connecting)
            setPeerName(ssl, host);
        if (pSSL_set_fd.get()(ssl, record.handle()) == 0)
            throw sslLastError("SSL_set_fd");
        while (!timer.expired()) {
            const int result = connecting ? pSSL_connect.get()(ssl) : pSSL_accept.get()(ssl);
            if (result == 1) {
                printDebug(level, String("SSL : %1 Done!").a(String(name)));
                auto session = std::make_shared<SslSession>();
                session->ssl = ssl;
                session->peer = record.peerAddress();
                session->verified = peerVerified(ssl);
                ssl = nullptr;
                registerSession(record.serial(), session);
                return;
            }
            const int error = pSSL_get_error.get()(ssl, result);
            if (error != errorWantRead && error != errorWantWrite) {
                Error failed = handshakeError(ssl, error, connecting ? "SSL_connect()" : "SSL_accept()");
                printDebug(level, String("SSL : %1, err=%2").a(String(name)).a(failed.code()));
                if (connecting) {
                    const unsigned long first = pERR_peek_error.get()();
                    const int reason = errLib(first) == libSsl ? errReason(first) : 0;
                    const bool noTls = (error == errorSyscall) || reason == reasonWrongVersionNumber ||
                                       reason == reasonPacketLengthTooLong || reason == reasonHttpRequest ||
                                       reason == reasonHttpsProxyRequest || reason == reasonUnknownProtocol ||
                                       reason == reasonRecordLengthMismatch || reason == reasonUnexpectedEof;
                    if (noTls)
                        failed << kNoTlsMark;
                }
                sslDrainErrors();
                throw failed;
            }
            const double rest = timer.restSec();
            record.waitForIO(Timer(rest < 0.1 ? rest : 0.1), error == errorWantRead, verbose >= 2);
        }
        Error late(Error::codeTimeout, "SSL establish session timeout");
        if (connecting)
            late << kNoTlsMark;
        throw late;
    } catch (const Error& e) {
        if (ssl)
            pSSL_free.get()(ssl);
        if (verbose >= 1)
            printDebug(0, String("SSL : failed : %1 ").a(e.formatMsg()));
        throw;
    }
}

} // namespace

void sslAccept(NetSocket::SocketInternal& record, const NetParams::SSL& settings)
{
    establish(record, settings, String(), Timer(NetParams::sslRecvTimeout), false);
}

void sslConnect(NetSocket::SocketInternal& record, const NetParams::SSL& settings, const String& host,
                const Timer& timer)
{
    establish(record, settings, hostOf(host), timer, true);
}

bool sslPeerSpeaksNoTls(const Error& handshakeError)
{
    return !handshakeError.msg().isNull() && handshakeError.msg().contains(String(kNoTlsMark));
}

int sslRecv(SslSession& session, NetSocket::SocketInternal& record, char* buffer, int size, bool trace)
{
    const Timer timer(NetParams::sslRecvTimeout);
    int attempts = 0;
    for (;;) {
        std::unique_lock<std::mutex> hold(session.lock);
        if (!session.ssl)
            throw errNetConnOffline("sslRecv: session closed");
        sslDrainErrors();
        const int result = pSSL_read.get()(session.ssl, buffer, size);
        if (trace)
            printDebug(0, String("api.%1...SSL_read(%3): %2").a(session.peer.asStr()).a(result).a(size));
        if (result > 0)
            return result;
        const int error = pSSL_get_error.get()(session.ssl, result);
        if (trace)
            printDebug(0, String("api.%1......SSL_read: SSL_get_error: %2")
                              .a(session.peer.asStr())
                              .a(sslResultError(error, "SSL_read()").code()));
        ++attempts;
        if (timer.expired())
            throw Error(Error::codeTimeout,
                        String("NetSocket::SocketInternal::sslRecv timeout. tried %1 times. lastSslRecv=%2, lastSSLErr=%3")
                            .a(attempts)
                            .a(result)
                            .a(error));
        switch (error) {
        case errorSsl:
        case errorSyscall: {
            // OpenSSL 3 reports a connection dropped without close_notify as an SSL error of
            // its own; either way the peer has gone.
            const unsigned long first = pERR_peek_error.get()();
            const bool eof = result == 0 || (errLib(first) == libSsl && errReason(first) == reasonUnexpectedEof);
            if (eof) {
                sslDrainErrors();
                throw errNetSuicide();
            }
            Error failed = sslResultError(error, "SSL_read()");
            sslDrainErrors();
            throw failed;
        }
        case errorWantRead:
            if (trace)
                printDebug(0, String("api.%1......SSL_read -> go select. ptr=%2, sz=%3")
                                  .a(session.peer.asStr())
                                  .a(static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(buffer)), "x")
                                  .a(size));
            return -1;
        case errorWantWrite:
            if (trace)
                printDebug(0, String("api.%1.......SSL_read -> SSL_ERROR_WANT_WRITE!").a(session.peer.asStr()));
            hold.unlock();
            record.waitForIO(timer, false, trace);
            continue;
        case errorZeroReturn:
            throw Error(Error::codeNoError);
        default: {
            sslDrainErrors();
            throw sslResultError(error, "SSL_read()");
        }
        }
    }
}

int sslSend(SslSession& session, NetSocket::SocketInternal& record, const char* data, int size, const Timer& timer,
            bool trace)
{
    int attempts = 0;
    try {
        for (;;) {
            std::unique_lock<std::mutex> hold(session.lock);
            if (!session.ssl)
                throw errNetConnOffline("sslSend: session closed");
            sslDrainErrors();
            const int result = pSSL_write.get()(session.ssl, data, size);
            if (trace)
                printDebug(0, String("api.%1...SSL_write(%2): ret: %3").a(session.peer.asStr()).a(size).a(result));
            if (result > 0)
                return result;
            const int error = pSSL_get_error.get()(session.ssl, result);
            if (trace)
                printDebug(0, String("api.%1......SSL_write error: %2. sendSize: %3")
                                  .a(session.peer.asStr())
                                  .a(sslResultError(error, "SSL_write()").code())
                                  .a(size));
            ++attempts;
            if (timer.expired())
                throw Error(Error::codeTimeout,
                            String("NetSocket::SocketInternal::sslSend timeout. tried %1 times. lastSslSend=%2, lastSSLErr=%3")
                                .a(attempts)
                                .a(result)
                                .a(error));
            if (error == errorWantRead) {
                if (trace)
                    printDebug(0, String("api.%1......SSL_write: SSL_ERROR_WANT_READ").a(session.peer.asStr()));
                hold.unlock();
                record.waitForIO(timer, true, trace);
            } else if (error == errorWantWrite) {
                if (trace)
                    printDebug(0, String("api.%1......SSL_write: SSL_ERROR_WANT_WRITE").a(session.peer.asStr()));
                hold.unlock();
                const double rest = timer.restSec();
                record.waitForIO(Timer(rest < 0.01 ? rest : 0.01), false, trace);
            } else {
                Error failed = sslResultError(error, "sslSend()");
                sslDrainErrors();
                throw failed;
            }
        }
    } catch (const Error& e) {
        String text = e.msg().isNull() ? String("") : e.msg();
        text << ": SSL_write subCode: " << e.code() << ", peer: " << session.peer.asStr();
        throw Error(Error::codeNetSendDataError, text);
    }
}

void sslShutdown(SslSession& session)
{
    std::lock_guard<std::mutex> hold(session.lock);
    if (!session.ssl || session.shutdownSent)
        return;
    session.shutdownSent = true;
    // close_notify is sent if the socket takes it now; the peer's answer is not awaited.
    pSSL_shutdown.get()(session.ssl);
    sslDrainErrors();
}

void sslCloseSession(const NetSocket::SocketInternal& record)
{
    if (gSessionCount.load(std::memory_order_acquire) == 0)
        return;
    SslSessionRef session = takeSession(record.serial());
    if (!session)
        return;
    sslShutdown(*session);
    std::lock_guard<std::mutex> hold(session->lock);
    if (session->ssl)
        pSSL_free.get()(session->ssl);
    session->ssl = nullptr;
}

} // namespace Internal

} // namespace Vimu
