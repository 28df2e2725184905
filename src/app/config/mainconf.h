// The program's main configuration: connection profiles with their database, RPC, proxy
// and file-storage settings, the login servers, the local channel's port, the web
// addresses the program builds links on, and the log section.
//
// One tree of configuration records under MainConf::Root, a double root named "main":
// the global file main.conf (found through PELLORA_MAIN_CONF, which names the file or a
// folder holding it, or by the base library's usual search) and the user's personal file
// main.personal.conf.
//
//     MainConf::Root conf;
//     conf.xLoad();                                      // defaults, main.conf, main.personal.conf
//     const MainConf::Conf& profile = conf.currentAccount();
//     Vimu::String storageRoot = profile.durnavel.root.xGet();
//
// The storage agent reads the root that its host hands to it (the program's own, or the
// test host's) through these records; both are compiled from this one source.
//
// The personal file holds the proxy passwords: the root is stored for its owner alone
// (mode 0600), and the passwords are secret values that no description or dump shows.
#pragma once

#include <vimu/netparams.h>
#include <vimu/outlog.h>
#include <vimu/xmlarray.h>
#include <vimu/xmlroot.h>
#include <vimu/xmltree.h>
#include <vimu/xmlvalue.h>

namespace MainConf {

// The login servers of the JSON-RPC backend.
class RpcServer : public Vimu::xmlStruct {
public:
    RpcServer(Vimu::xmlContainer* parent, const Vimu::String& name);
    RpcServer& operator=(const RpcServer& other);

    Vimu::xmlString address;
    Vimu::xmlString secondaryAddress;
    Vimu::xmlString hbqUrl;
    Vimu::xmlBool useSSL;
    Vimu::xmlString certFolder;
    Vimu::xmlInt timeout;
    Vimu::xmlInt loginMaxCount;
    Vimu::xmlInt loginCount;
};

// The PostgreSQL endpoint of a profile.
class Database : public Vimu::xmlStruct {
public:
    Database(Vimu::xmlContainer* parent, const Vimu::String& name);
    Database& operator=(const Database& other);

    Vimu::xmlString address;
    Vimu::xmlString secondaryAddress;
    Vimu::xmlString name;
    Vimu::xmlBool useSSL;
    Vimu::xmlString certFolder;
    Vimu::xmlInt timeout;
    // The database role of direct sessions and its password (kept like the proxy
    // passwords), and the server's public key for the credential start (hexadecimal; empty:
    // the key the program carries).
    Vimu::xmlString webRole;
    Vimu::xmlSecret webPassword;
    Vimu::xmlString serverKey;
};

// The file-storage settings of a profile: the storage agent's catalog root ("root") and
// net map ("net_root"), and where the program's storage client connects.
class Durnavel : public Vimu::xmlStruct {
public:
    Durnavel(Vimu::xmlContainer* parent, const Vimu::String& name);
    Durnavel& operator=(const Durnavel& other);

    Vimu::xmlString root;
    Vimu::xmlString net_root;
    Vimu::xmlString address;
    Vimu::xmlBool local;
    Vimu::xmlBool useAuto;
    Vimu::xmlBool useSSL;
};

// One connection profile: "default" for the built-in one, "set" for the saved ones.
class Conf : public Vimu::xmlStruct {
public:
    Conf(Vimu::xmlContainer* parent, const Vimu::String& name);
    // Every value of the other profile, nested records included.
    Conf& operator=(const Conf& other);

    Vimu::xmlString name;
    Vimu::xmlString rpcAddress;
    Database db;
    Durnavel durnavel;
    Vimu::XmlProxy proxy;
    Vimu::XmlProxy httpProxy;
    Vimu::XmlProxy secondaryProxy;
    Vimu::xmlBool useProxy;
    Vimu::xmlBool useDbAddress;
    Vimu::xmlBool useRpcAddress;
};

class Root : public Vimu::xmlDoubleRoot {
public:
    Root();
    ~Root() override;

    // The profile of "conf/set" named by "activeConf"; the "default" profile when
    // "activeConf" is empty or names no saved profile.
    const Conf& currentAccount() const;
    Conf& currentAccount();

    Vimu::XmlOutLog log;
    Vimu::xmlInt pelloraPort;
    Vimu::xmlString prefixRedirect;
    Vimu::xmlString prefixDownload;
    Vimu::xmlString prefixICal;
    Vimu::xmlInt refreshDb_sec;
    Vimu::xmlInt forcedUpload;
    Vimu::xmlBool autoLoadThumbs;
    Vimu::xmlBool debugColumns;
    Vimu::xmlString storageDataUrl;
    Vimu::xmlString storageIconsUrl;
    Vimu::xmlString webUrl;
    RpcServer rpc;
    Vimu::xmlArray<Conf> conf;
    Vimu::xmlString activeConf;
    Conf defaultConf;
};

// The active profile of a root, for the login and connection dialogs.
inline const Conf& currentAccount(const Root& root) { return root.currentAccount(); }
inline Conf& currentAccount(Root& root) { return root.currentAccount(); }

} // namespace MainConf
