#include "connection/modelupdatehub.h"

void ModelUpdateHub::addUpdater(ModelUpdater* updater)
{
    if (updater && !zUpdaters.contains(updater))
        zUpdaters.append(updater);
}

void ModelUpdateHub::removeUpdater(ModelUpdater* updater)
{
    zUpdaters.removeAll(updater);
}

void ModelUpdateHub::subscribeAll(int id, int code)
{
    // A copy: an updater may register or leave while it subscribes.
    const QList<ModelUpdater*> updaters = zUpdaters;
    for (ModelUpdater* updater : updaters)
        updater->subscribe(id, code);
}

void ModelUpdateHub::reloadAll()
{
    const QList<ModelUpdater*> updaters = zUpdaters;
    for (ModelUpdater* updater : updaters)
        updater->reload();
    zPairValues.clear();
}

ModelUpdateHub::Part* ModelUpdateHub::part(const QString& name) const
{
    const auto it = zParts.find(name);
    return it == zParts.end() ? nullptr : it->second.get();
}

void ModelUpdateHub::setPart(const QString& name, std::unique_ptr<Part> part)
{
    zParts[name] = std::move(part);
}
