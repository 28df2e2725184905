// PyPlugins: the plug-in registry as the Python runtime asks it.
//
// The registry knows every installed plug-in: its id, its package name, the folder that
// holds the package and its universe. This form keeps those in a table and lists nothing to
// load, so a session runs the built-in front-end package alone:
//
//     pyPlugins().setPlugin("7_5", "reports", "/plugins/u_5", 5);
//     pyPlugins().pluginPackageName("7_5");   // "reports"
#pragma once

#include <QHash>
#include <QString>
#include <QVariant>

class PyPlugins {
public:
    // The ids of the plug-ins a session loads, in order.
    QVariantList loadList() const;
    // The package name of a plug-in; empty for the built-in front-end package and unknown ids.
    QString pluginPackageName(const QVariant& id) const;
    // The folder that holds the plug-in's package; empty for unknown ids.
    QString pluginText(const QVariant& id) const;
    // The plug-in's universe; null when it has none.
    QVariant pluginUniverse(const QVariant& id) const;

    // Records (or replaces) one plug-in.
    void setPlugin(const QVariant& id, const QString& packageName, const QString& folder, const QVariant& universe);
    void clear();

private:
    struct Entry {
        QString packageName;
        QString folder;
        QVariant universe;
    };
    QHash<QString, Entry> zEntries;
};

// The program's registry.
PyPlugins& pyPlugins();
