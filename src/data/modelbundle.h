// ModelBundle: the links between two kinds of session rows (tasks and their users, say), kept
// as a two-sided relation of local ids, with the link changes still on their way and the
// followers (BundleClient) to tell when links of the ids they watch change.
//
//     Vimu::Ref<ModelBundle> taskUsers(new ModelBundle);
//     taskUsers->replaceLinks({{task, {anna, ben}}}, 0);   // the task side; clients told
//     QSet<int> users = taskUsers->relation.linksOf(task, 0);
//
// Side 0 is the first kind (tasks), side 1 the second (users). GUI thread only.
#pragma once

#include <zolinks.h>

#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>

#include <array>

// A two-sided relation between local ids: every link is seen from both of its ends.
class IdRelation {
public:
    // The ids linked to an id of a side.
    QSet<int> linksOf(int id, int side) const { return zSides[side & 1].value(id); }
    // Makes `links` the whole set of the id's links on its side; the ids whose links changed,
    // one set per side (empty sets when nothing did).
    std::array<QSet<int>, 2> replaceLinks(int id, int side, const QSet<int>& links);

private:
    std::array<QHash<int, QSet<int>>, 2> zSides;
};

class ModelBundle : public Server<ModelBundle, BundleClient> {
public:
    // Ids of side 0 and of side 1 whose links are to be made or broken pairwise.
    using LinkPair = QPair<QSet<int>, QSet<int>>;

    ModelBundle() = default;
    ~ModelBundle() = default;

    // Replaces the links of each id of the map on the side, after applying the pending
    // changes that name it (additions first, then removals); tells the clients when ids of
    // that side changed.
    void replaceLinks(const QHash<int, QSet<int>>& links, int side);
    // Tells every client whose watched ids meet the first set of the change (two sets, one per
    // side, neither empty).
    void notifyClients(const QList<QSet<int>>& change);

    // Link changes not yet settled by the server: lists 0 and 3 hold pairs that add links,
    // 1 and 4 pairs that remove them; list 2 is not read here.
    std::array<QList<LinkPair>, 5> pending;
    IdRelation relation;
};
