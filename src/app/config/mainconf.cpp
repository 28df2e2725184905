#include "mainconf.h"

namespace MainConf {

namespace {

// Addresses of the service's own servers are deployment values. The database and the
// login servers point at the loopback stand-in of the server tests (its fixed ports);
// web pages sit under the reserved ".test" domain until a deployment sets them.
constexpr const char* defDatabaseAddress = "127.0.0.1:45432";
constexpr const char* defLoginAddress = "http://127.0.0.1:45440";
constexpr const char* defAccountUrl = "http://127.0.0.1:45440/capi/rpc.php";
constexpr const char* defSiteUrl = "https://www.pellora.test";
constexpr const char* defWebApp = "https://app.pellora.test";
constexpr const char* defDownloadUrl = "https://www.pellora.test/download.php";
// The calendar link carries a session token: never over plain HTTP.
constexpr const char* defICalUrl = "https://web.pellora.test/out/ical.php";
constexpr const char* defPagesUrl = "https://pages.pellora.test";
constexpr const char* defStorageData = "storage.pellora.test:45431";
constexpr const char* defStorageIcons = "avatars.pellora.test:45431";
constexpr const char* defProxy = "proxy.pellora.test:80";
constexpr const char* defSecondaryProxy = "proxy2.pellora.test:80";
// The web role of direct database sessions: the stand-in's, until a deployment sets its own.
constexpr const char* defWebRole = "web_ro";
constexpr const char* defWebPassword = "dmo";
// "%SystemDrive%" means nothing on this system; the user's home folder stands for it.
constexpr const char* defStorageRoot = "%HOME%/pellora.files";

Vimu::String str(const char* text) { return Vimu::String(text); }

} // namespace

RpcServer::RpcServer(Vimu::xmlContainer* parent, const Vimu::String& name)
    : Vimu::xmlStruct(parent, name),
      address(this, "address", str(defLoginAddress)),
      secondaryAddress(this, "secondaryAddress", str(defSiteUrl)),
      hbqUrl(this, "hbqUrl", str(defAccountUrl)),
      useSSL(this, "useSSL", false),
      certFolder(this, "certFolder", str("")),
      timeout(this, "timeout", 20),
      loginMaxCount(this, "loginMaxCount", 50),
      loginCount(this, "loginCount", 0)
{
}

RpcServer& RpcServer::operator=(const RpcServer& other)
{
    Vimu::xmlStruct::operator=(other);
    address = other.address;
    secondaryAddress = other.secondaryAddress;
    hbqUrl = other.hbqUrl;
    useSSL = other.useSSL;
    certFolder = other.certFolder;
    timeout = other.timeout;
    loginMaxCount = other.loginMaxCount;
    loginCount = other.loginCount;
    return *this;
}

Database::Database(Vimu::xmlContainer* parent, const Vimu::String& name_)
    : Vimu::xmlStruct(parent, name_),
      address(this, "address", str(defDatabaseAddress)),
      secondaryAddress(this, "secondaryAddress", str("")),
      name(this, "name", str("tolvare")),
      useSSL(this, "useSSL", false),
      certFolder(this, "certFolder", str("")),
      timeout(this, "timeout", 5),
      webRole(this, "webRole", str(defWebRole)),
      webPassword(this, "webPassword", str(defWebPassword)),
      serverKey(this, "serverKey", str(""))
{
}

Database& Database::operator=(const Database& other)
{
    Vimu::xmlStruct::operator=(other);
    address = other.address;
    secondaryAddress = other.secondaryAddress;
    name = other.name;
    useSSL = other.useSSL;
    certFolder = other.certFolder;
    timeout = other.timeout;
    webRole = other.webRole;
    webPassword = other.webPassword;
    serverKey = other.serverKey;
    return *this;
}

Durnavel::Durnavel(Vimu::xmlContainer* parent, const Vimu::String& name)
    : Vimu::xmlStruct(parent, name),
      root(this, "root", str(defStorageRoot)),
      net_root(this, "net_root", str("")),
      address(this, "address", str("localhost:45430")),
      local(this, "local", true),
      useAuto(this, "useAuto", true),
      useSSL(this, "useSSL", false)
{
}

Durnavel& Durnavel::operator=(const Durnavel& other)
{
    Vimu::xmlStruct::operator=(other);
    root = other.root;
    net_root = other.net_root;
    address = other.address;
    local = other.local;
    useAuto = other.useAuto;
    useSSL = other.useSSL;
    return *this;
}

Conf::Conf(Vimu::xmlContainer* parent, const Vimu::String& name_)
    : Vimu::xmlStruct(parent, name_),
      name(this, "name", str("")),
      rpcAddress(this, "rpcAddress", str("")),
      db(this, "db"),
      durnavel(this, "durnavel"),
      proxy(this, "proxy", Vimu::NetParams::Proxy(str(defProxy))),
      httpProxy(this, "httpProxy", Vimu::NetParams::Proxy()),
      secondaryProxy(this, "secondaryProxy", Vimu::NetParams::Proxy(str(defSecondaryProxy))),
      useProxy(this, "useProxy", false),
      useDbAddress(this, "useDbAddress", false),
      useRpcAddress(this, "useRpcAddress", false)
{
}

Conf& Conf::operator=(const Conf& other)
{
    Vimu::xmlStruct::operator=(other);
    name = other.name;
    rpcAddress = other.rpcAddress;
    db = other.db;
    durnavel = other.durnavel;
    proxy = other.proxy;
    httpProxy = other.httpProxy;
    secondaryProxy = other.secondaryProxy;
    useProxy = other.useProxy;
    useDbAddress = other.useDbAddress;
    useRpcAddress = other.useRpcAddress;
    return *this;
}

Root::Root()
    : Vimu::xmlDoubleRoot(str("main"), false, str("PELLORA_MAIN_CONF"), Vimu::String()),
      log(this, 0, str(""), str(""), 524288, 7, false, true, false),
      pelloraPort(this, "pelloraPort", 51051),
      prefixRedirect(this, "prefixRedirect", str(defWebApp)),
      prefixDownload(this, "prefixDownload", str(defDownloadUrl)),
      prefixICal(this, "prefixICal", str(defICalUrl)),
      refreshDb_sec(this, "refreshDb_sec", 60),
      forcedUpload(this, "forcedUpload", 0),
      autoLoadThumbs(this, "autoLoadThumbs", true),
      debugColumns(this, "debugColumns", false),
      storageDataUrl(this, "storageDataUrl", str(defStorageData)),
      storageIconsUrl(this, "storageIconsUrl", str(defStorageIcons)),
      webUrl(this, "webUrl", str(defPagesUrl)),
      rpc(this, "rpc"),
      conf(this, "conf/set", true),
      activeConf(this, "activeConf", str("")),
      defaultConf(this, "default")
{
    // The proxy passwords of the profiles are stored in the personal file.
    xSetOwnerOnly(true);
}

Root::~Root() = default;

const Conf& Root::currentAccount() const
{
    const Vimu::String& active = activeConf.xGet();
    if (!active.isEmpty()) {
        for (int i = 0; i < conf.xSize(); ++i) {
            const Conf& profile = conf[i];
            if (profile.name.xGet() == active)
                return profile;
        }
    }
    return defaultConf;
}

Conf& Root::currentAccount()
{
    const Conf& found = static_cast<const Root*>(this)->currentAccount();
    if (&found == &defaultConf)
        return defaultConf;
    // Writing goes through the array, which moves a replacing array to the user's list;
    // "conf/set" is accumulative, so the element stays where it is.
    for (int i = 0; i < conf.xSize(); ++i)
        if (&static_cast<const Vimu::xmlArray<Conf>&>(conf)[i] == &found)
            return conf[i];
    return defaultConf;
}

} // namespace MainConf
