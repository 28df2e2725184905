// PluginPackage: the record of one plug-in package that a Python session has loaded.
//
// It carries the plug-in's id (its text is the key of the session's packages) and, once
// modules are loaded, the module objects and functions found in them.
#pragma once

#include <QVariant>

struct PluginPackage {
    explicit PluginPackage(const QVariant& id) : id(id) {}

    QVariant id;
};
