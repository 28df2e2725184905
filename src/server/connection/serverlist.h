// The built-in server list: the service's known databases (host:database, without port)
// with their cluster number and JSON-RPC endpoint. Read-only, built on first use.
//
//     const BuiltInServer* s = builtInServer("127.0.0.1:tolvare");   // cluster 1
//     const int cluster = builtInClusterOfRpcUrl(endpoint);           // 0 when unknown
#pragma once

#include <QMap>
#include <QString>

struct BuiltInServer {
    int cluster = 0;
    QString rpcUrl;
};

// Ordered by key as Qt compares strings.
const QMap<QString, BuiltInServer>& builtInServers();
// Null for a key the list does not hold (compared case-sensitively).
const BuiltInServer* builtInServer(const QString& key);
// The number of the first entry whose endpoint equals the URL; 0 when none does.
int builtInClusterOfRpcUrl(const QString& rpcUrl);
