#include "pyplugins.h"

QVariantList PyPlugins::loadList() const
{
    return {};
}

QString PyPlugins::pluginPackageName(const QVariant& id) const
{
    return zEntries.value(id.toString()).packageName;
}

QString PyPlugins::pluginText(const QVariant& id) const
{
    return zEntries.value(id.toString()).folder;
}

QVariant PyPlugins::pluginUniverse(const QVariant& id) const
{
    return zEntries.value(id.toString()).universe;
}

void PyPlugins::setPlugin(const QVariant& id, const QString& packageName, const QString& folder,
                          const QVariant& universe)
{
    zEntries.insert(id.toString(), Entry{packageName, folder, universe});
}

void PyPlugins::clear()
{
    zEntries.clear();
}

PyPlugins& pyPlugins()
{
    static PyPlugins registry;
    return registry;
}
