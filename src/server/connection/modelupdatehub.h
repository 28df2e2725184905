// ModelUpdateHub: the session's live-update hub, created by the connection's first
// handshake and kept for the run. Model updaters register with it; the connection asks it
// to subscribe all of them after a login and to reload all of them when the user changes.
//
//     Vimu::Ref<ModelUpdateHub> hub(new ModelUpdateHub);
//     hub->addUpdater(&tasksUpdater);      // removed again by its destructor
//     hub->subscribeAll(-1, 10);
//
// GUI thread only.
#pragma once

#include <vimu/ref.h>

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <map>
#include <memory>

class ModelUpdater {
public:
    virtual ~ModelUpdater() = default;
    virtual void subscribe(int id, int code) = 0;
    virtual void reload() = 0;
};

class ModelUpdateHub {
public:
    ModelUpdateHub() = default;
    virtual ~ModelUpdateHub() = default;
    ModelUpdateHub(const ModelUpdateHub&) = delete;
    ModelUpdateHub& operator=(const ModelUpdateHub&) = delete;

    void addUpdater(ModelUpdater* updater);
    void removeUpdater(ModelUpdater* updater);
    void subscribeAll(int id, int code);
    // Reloads every updater and drops the shared pair values.
    void reloadAll();
    QHash<QString, QVariant>& pairValues() { return zPairValues; }

    // What the layers above the connection keep in the hub for the session (the data layer's
    // shared row tables and their models), one object per name; they die with the hub.
    class Part {
    public:
        virtual ~Part() = default;
    };
    Part* part(const QString& name) const;
    void setPart(const QString& name, std::unique_ptr<Part> part);

private:
    std::map<QString, std::unique_ptr<Part>> zParts;
    QList<ModelUpdater*> zUpdaters;
    QHash<QString, QVariant> zPairValues;
};

using ModelUpdateHubRef = Vimu::Ref<ModelUpdateHub>;
