// Id values of any text and kind through the multi-server distribution: a list of ids as
// one list per cluster or as one id per entry, and a single id, some of them client ids
// the map handed out for a server id of cluster 1 or 2. Nothing may crash; only an id kind
// the map does not hold may raise (code 1); a known id reaches its own cluster as the
// server's id, and an unknown one is marked or sent to cluster -1 unchanged.
//
// Input: one byte picks the kind (a few beyond the registered ones), one the form (bit 0:
// a list, bit 1: one id per entry); the rest is the items, split at ",". An item that
// starts with "@" or "#" is first delivered as a server id of cluster 1 or 2, and the
// client id it got goes in its place.
#include "engine/clusteridmap.h"
#include "engine/rpc/multiquery.h"
#include "engine/vimuqt.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

struct Item {
    QString text;
    // The cluster and server id the map knows it by; cluster -1 when unknown.
    int cluster = -1;
    QString server;
    long long n = 0;
    bool numeric = false;
};

long long number(const QString& text, bool* ok)
{
    const long long n = text.trimmed().toLongLong(ok, 10);
    if (n == 0)
        *ok = false;
    return n;
}

bool listHas(const Vimu::Variant& list, const QString& item)
{
    for (const Vimu::String& s : list.asStringList())
        if (vimuStringToQString(s) == item)
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static ClusterIdMap map = [] {
        ClusterIdMap m;
        m.registerServerKinds(true);
        return m;
    }();
    if (size < 2)
        return 0;
    const int kind = data[0] % 32;
    const bool asList = data[1] & 1;
    const bool listToSingle = data[1] & 2;
    const bool known = map.hasIntKind(kind) || map.hasInt64Kind(kind);
    const QString rest = QString::fromUtf8(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));

    QList<Item> items;
    for (const QString& part : rest.split(QLatin1Char(','))) {
        Item item{part};
        bool ok = false;
        if (known && (part.startsWith('@') || part.startsWith('#'))) {
            const long long n = number(part.mid(1), &ok);
            if (ok && (map.hasInt64Kind(kind) || n == static_cast<int>(n)))
                item.text = map.mapValue(kind, QVariant(n), part.startsWith('@') ? 1 : 2).toString();
        }
        items.append(item);
    }
    // What the map knows of each item once every one is delivered: a plain item may be a
    // client id handed out for another.
    for (Item& item : items) {
        bool ok = false;
        item.n = number(item.text, &ok);
        item.numeric = ok;
        if (!ok || !known || (map.hasIntKind(kind) && item.n != static_cast<int>(item.n)))
            continue;
        const QVariant client = map.hasIntKind(kind) ? QVariant(static_cast<int>(item.n)) : QVariant(item.n);
        item.cluster = map.clusterOf(kind, client);
        if (item.cluster != -1)
            item.server = map.serverId(kind, client).toString();
    }

    Vimu::Variant value;
    if (asList) {
        Vimu::Variant::StringList list;
        for (const Item& item : items)
            list.push_back(qStringToVimuString(item.text));
        value = Vimu::Variant(list);
    } else if (items.front().numeric) {
        value = Vimu::Variant(items.front().n);
    } else {
        value = Vimu::Variant(qStringToVimuString(items.front().text));
    }

    ClusterValueList out;
    try {
        out = distributeIds(&map, kind, value, listToSingle);
    } catch (const Vimu::Error& e) {
        check(!known && e.code() == 1);
        return 0;
    }

    if (asList && !listToSingle) {
        // One list per cluster, in ascending cluster order.
        for (qsizetype i = 1; i < out.values.size(); ++i)
            check(out.values[i - 1].cluster < out.values[i].cluster);
        for (const Item& item : items) {
            if (item.cluster == -1)
                continue;
            bool found = false;
            for (const ClusterValue& v : out.values)
                if (v.cluster == item.cluster)
                    found = listHas(v.value, item.server);
            check(found);
        }
    } else if (asList) {
        // One id per numeric entry, in entry order.
        qsizetype at = 0;
        for (const Item& item : items) {
            if (!item.numeric)
                continue;
            check(at < out.values.size());
            const ClusterValue& v = out.values[at++];
            check(v.cluster == item.cluster);
            if (item.cluster != -1)
                check(vimuStringToQString(v.value.asString()) == item.server);
        }
        check(at == out.values.size());
    } else {
        check(out.values.size() == 1);
        const Item& item = items.front();
        check(out.values[0].cluster == item.cluster);
        if (item.cluster != -1)
            check(vimuStringToQString(out.values[0].value.asString()) == item.server);
    }

    if (map.intKindMaps(7).clientToServer.size() > 50000)
        map.clear();
    return 0;
}
