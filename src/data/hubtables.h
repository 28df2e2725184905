// HubTables: the data layer's part of the session's live-update hub (ModelUpdateHub): the five
// shared row tables (tasks, messages, attachments, hashtags, users), the model of the user
// rows, the bundle that links tasks to their users, and the sets of rows that wait for links.
// The first call for a hub makes it; it lives as long as the hub.
//
//     HubTables& hub = HubTables::of(*connection->updateHub());
//     hub.addWaiting(0, 4, task);                       // the task waits for its users
//     QSet<int> users = hub.extraRows()->heldIds({7, 9}); // those of the two the list holds
//
// GUI thread only.
#pragma once

#include "etable.h"
#include "ifacetable.h"
#include "modelbundle.h"

#include "connection/modelupdatehub.h"

#include <QHash>
#include <QPair>
#include <QSet>

#include <array>
#include <memory>

class HubTables : public ModelUpdateHub::Part {
public:
    HubTables();
    ~HubTables() override;

    static HubTables& of(ModelUpdateHub& hub);

    const Vimu::Ref<ETable>& taskRows() const { return tables[0]; }
    const Vimu::Ref<ETable>& messageRows() const { return tables[1]; }
    // The fifth table: the rows of the full user list.
    const Vimu::Ref<ETable>& extraRows() const { return tables[4]; }

    // Puts an id into the waiting set (index: 0 tasks, 1 messages; kind: 3 hashtags, 4 users).
    void addWaiting(int index, int kind, int id) { waitingSets[{index, kind}].insert(id); }
    // Takes the set out of the hub; empty when there is none.
    QSet<int> takeWaitingSet(int index, int kind) { return waitingSets.take({index, kind}); }

    std::array<Vimu::Ref<ETable>, 5> tables;
    // The user rows as a model (table 5, kind 4).
    std::unique_ptr<IFaceTable> userModel;
    // Task local ids (side 0) to user local ids (side 1).
    Vimu::Ref<ModelBundle> taskUsers;
    QHash<QPair<int, int>, QSet<int>> waitingSets;
};
