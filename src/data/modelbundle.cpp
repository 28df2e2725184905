// The links between two kinds of session rows.
#include "modelbundle.h"

std::array<QSet<int>, 2> IdRelation::replaceLinks(int id, int side, const QSet<int>& links)
{
    std::array<QSet<int>, 2> changed;
    const int s = side & 1;
    const int other = 1 - s;
    const QSet<int> old = zSides[s].value(id);
    if (old == links)
        return changed;
    for (const int gone : old) {
        if (links.contains(gone))
            continue;
        auto it = zSides[other].find(gone);
        if (it != zSides[other].end()) {
            it->remove(id);
            if (it->isEmpty())
                zSides[other].erase(it);
        }
        changed[other].insert(gone);
    }
    for (const int added : links) {
        if (old.contains(added))
            continue;
        zSides[other][added].insert(id);
        changed[other].insert(added);
    }
    if (links.isEmpty())
        zSides[s].remove(id);
    else
        zSides[s].insert(id, links);
    changed[s].insert(id);
    return changed;
}

void ModelBundle::replaceLinks(const QHash<int, QSet<int>>& links, int side)
{
    const int s = side & 1;
    std::array<QSet<int>, 2> changed;
    const QList<LinkPair> adding = pending[3] + pending[0];
    const QList<LinkPair> removing = pending[4] + pending[1];
    const auto ownSet = [s](const LinkPair& pair) -> const QSet<int>& { return s == 0 ? pair.first : pair.second; };
    const auto otherSet = [s](const LinkPair& pair) -> const QSet<int>& { return s == 0 ? pair.second : pair.first; };
    for (auto it = links.constBegin(); it != links.constEnd(); ++it) {
        QSet<int> set = it.value();
        // A link that is being made shows at once; one being broken is gone at once, even
        // when it is also being made.
        for (const LinkPair& pair : adding) {
            if (ownSet(pair).contains(it.key()))
                set.unite(otherSet(pair));
        }
        for (const LinkPair& pair : removing) {
            if (ownSet(pair).contains(it.key()))
                set.subtract(otherSet(pair));
        }
        const std::array<QSet<int>, 2> one = relation.replaceLinks(it.key(), s, set);
        changed[0].unite(one[0]);
        changed[1].unite(one[1]);
    }
    if (!changed[s].isEmpty())
        notifyClients({changed[0], changed[1]});
}

void ModelBundle::notifyClients(const QList<QSet<int>>& change)
{
    if (change.size() != 2 || change[0].isEmpty() || change[1].isEmpty())
        return;
    // A copy: a client may leave the bundle while it is told.
    const QSet<BundleClient*> told = clients();
    for (BundleClient* client : told) {
        if (clients().contains(client) && client->keys().intersects(change[0]))
            client->bundleChanged(client->keys());
    }
}
