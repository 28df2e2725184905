#include "connection/serverlist.h"

namespace {

// The stand-in of the server tests is cluster 1 on its fixed ports; every other host is a
// name under the reserved ".test" domain until a deployment puts its own here. Two
// endpoints stand under two keys each (cluster 1 and the "tolvare5" instance).
QMap<QString, BuiltInServer> makeList()
{
    const struct {
        const char* key;
        int cluster;
        const char* rpcUrl;
    } entries[] = {
        {"127.0.0.1:tolvare", 1, "http://127.0.0.1:45441/dapi/rpc.php"},
        {"localhost:tolvare", 1, "http://127.0.0.1:45441/dapi/rpc.php"},
        {"db1.pellora.test:tolvare", 1, "https://c1.pellora.test/dapi/rpc.php"},
        {"db2.pellora.test:tolvare", 2, "https://c2.pellora.test/dapi/rpc.php"},
        {"db3.pellora.test:tolvare", 3, "https://c3.pellora.test/dapi/rpc.php"},
        {"db3b.pellora.test:tolvare", 3, "https://c3b.pellora.test/dapi/rpc.php"},
        {"db4.pellora.test:tolvare", 4, "https://c4.pellora.test/dapi/rpc.php"},
        {"harbour.pellora.test:tolvare", 6, "https://harbour.pellora.test/dapi/rpc.php"},
        {"orchard.pellora.test:tolvare", 7, "http://orchard.pellora.test/dapi/rpc.php"},
        {"192.0.2.8:tolvare", 8, "http://192.0.2.8:8080/dapi/rpc.php"},
        {"mill.pellora.test:tolvare", 9, "https://mill.pellora.test/dapi/rpc.php"},
        {"192.0.2.10:tolvare", 10, "http://192.0.2.10:50080/dapi/rpc.php"},
        {"quarry.pellora.test:tolvare", 11, "http://quarry.pellora.test:80/dapi/rpc.php"},
        {"studio.pellora.test:tolvare", 12, "https://studio.pellora.test/dapi/rpc.php"},
        {"192.0.2.13:tolvare", 13, "http://192.0.2.13:8080/dapi/rpc.php"},
        {"foundry.pellora.test:tolvare", 14, "https://foundry.pellora.test/dapi/rpc.php"},
        {"198.51.100.15:tolvare", 15, "http://198.51.100.15:50080/dapi/rpc.php"},
        {"weaver.pellora.test:tolvare", 16, "http://weaver.pellora.test/dapi/rpc.php"},
        {"db102.pellora.test:tolvare2", 102, "https://c1.pellora.test/dapi2/rpc.php"},
        {"db103.pellora.test:tolvare3", 103, "https://c1.pellora.test/dapi3/rpc.php"},
        {"db104.pellora.test:tolvare4", 104, "https://c1.pellora.test/dapi4/rpc.php"},
        {"db105.pellora.test:tolvare5", 105, "https://c1.pellora.test/dapi5/rpc.php"},
        {"db105b.pellora.test:tolvare5", 105, "https://c1.pellora.test/dapi5/rpc.php"},
        {"test1.pellora.test:test_tolvare", 0, "https://test1.pellora.test/dapi/rpc.php"},
        {"test2.pellora.test:test_tolvare", 0, "https://test2.pellora.test/dapi/rpc.php"},
    };
    QMap<QString, BuiltInServer> list;
    for (const auto& e : entries)
        list.insert(QString::fromLatin1(e.key), BuiltInServer{e.cluster, QString::fromLatin1(e.rpcUrl)});
    return list;
}

} // namespace

const QMap<QString, BuiltInServer>& builtInServers()
{
    static const QMap<QString, BuiltInServer> list = makeList();
    return list;
}

const BuiltInServer* builtInServer(const QString& key)
{
    const auto& list = builtInServers();
    const auto it = list.constFind(key);
    return it == list.cend() ? nullptr : &it.value();
}

int builtInClusterOfRpcUrl(const QString& rpcUrl)
{
    for (const BuiltInServer& server : builtInServers())
        if (server.rpcUrl == rpcUrl)
            return server.cluster;
    return 0;
}
