// Feeds server texts of any shape, with any id kind and cluster, through the cluster id
// map as result conversion does, and checks that every client id it hands out translates
// back to the one server id and cluster it came from.
#include "engine/clusteridmap.h"

#include <QString>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

// A client id given out for a tagged kind names exactly what was delivered.
void checkTagged(const ClusterIdMap& map, int kind, const QVariant& client, const QVariant& delivered, int cluster)
{
    bool ok = false;
    const int server = delivered.toInt(&ok);
    check(map.clusterOf(kind, client) == cluster);
    check(map.serverId(kind, client).toInt() == (ok ? server : 0));
    check(map.clientId(kind, cluster, map.serverId(kind, client)) == client);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static ClusterIdMap map = [] {
        ClusterIdMap m;
        m.registerServerKinds(true);
        return m;
    }();
    if (size < 3)
        return 0;
    // One byte picks the kind (a few beyond the registered ones), two the cluster; the rest
    // is the text the server sent.
    const int kind = data[0] % 32;
    const int cluster = static_cast<int16_t>(data[1] | (data[2] << 8));
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 3), static_cast<qsizetype>(size - 3));
    const QVariant value(text);

    const QVariant mapped = map.mapValue(kind, value, cluster);
    if (map.taggedKinds.contains(kind))
        checkTagged(map, kind, mapped, value, cluster);
    else if (map.hasIntKind(kind) || map.hasInt64Kind(kind))
        check(map.serverId(kind, mapped) == mapped); // an untagged id is its own client id
    else if (!map.listKinds.contains(kind))
        check(mapped == value);

    const QVariant list = map.mapList(24, value, cluster);
    const QStringList parts = list.toString().split(QStringLiteral("; "), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        bool ok = false;
        const int client = part.toInt(&ok);
        check(ok && map.clusterOf(7, client) == cluster);
    }

    // Keep the maps from growing without bound over a long run.
    if (map.intKindMaps(7).clientToServer.size() > 50000)
        map.clear();
    return 0;
}
