// The plug-in configuration: the record "plugins" (files plugins.conf and
// plugins.personal.conf) that lists every plug-in the user has, the file-share module and
// the two switches "disabledAll" and "enabledDevelop".
//
// The application owns the record; the plug-in registry (pyplugins.h) reads it and stores
// it after changes. At session start, once:
//
//     xPlugins config;
//     loadPluginsConfig(config);            // loads it, carrying the old records over once
//     PyPlugins registry(&config);
//
// Older versions kept the same entries in two records, "developer_plugins" and
// "user_plugins". loadPluginsConfig copies their contents into "plugins" the first time,
// deletes their files and sets "use", so that they are never read again.
#pragma once

#include <vimu/xmlarray.h>
#include <vimu/xmlroot.h>
#include <vimu/xmltree.h>
#include <vimu/xmlvalue.h>

// One plug-in: "typeInstall" 0 a package from the file storage, 1 a network plug-in, 2 a
// developer plug-in (-1: an invalid entry); "flags" bit 0 switched off, bit 1 not available.
class xPlugin : public Vimu::xmlStruct {
public:
    xPlugin(Vimu::xmlContainer* parent, const Vimu::String& name);
    xPlugin& operator=(const xPlugin& other);

    Vimu::xmlInt typeInstall;
    Vimu::xmlInt64 uid;
    Vimu::xmlInt unid;
    Vimu::xmlString version;
    Vimu::xmlString path;
    Vimu::xmlString desc;
    Vimu::xmlInt flags;
};

// The file-share module: present while its universe list is not empty.
class xOstrivanePlugin : public Vimu::xmlStruct {
public:
    xOstrivanePlugin(Vimu::xmlContainer* parent, const Vimu::String& name);
    xOstrivanePlugin& operator=(const xOstrivanePlugin& other);

    Vimu::xmlArray<Vimu::xmlInt> unids;
    Vimu::xmlString version;
    Vimu::xmlString path;
};

class xPlugins : public Vimu::xmlDoubleRoot {
public:
    xPlugins();
    ~xPlugins() override;

    // Set once the old records have been carried over.
    Vimu::xmlBool use;
    xOstrivanePlugin ostrivane_plugin;
    Vimu::xmlBool disabledAll;
    Vimu::xmlBool enabledDevelop;
    Vimu::xmlArray<xPlugin> pyplugins;
    // Caps of a package archive from the server: entries, and unpacked bytes in all.
    Vimu::xmlInt archiveMaxEntries;
    Vimu::xmlInt64 archiveMaxBytes;
};

// The old records, declared only to be read once more.

class xDevPluginObsolette : public Vimu::xmlStruct {
public:
    xDevPluginObsolette(Vimu::xmlContainer* parent, const Vimu::String& name);
    xDevPluginObsolette& operator=(const xDevPluginObsolette& other);

    Vimu::xmlString path;
    Vimu::xmlString desc;
    Vimu::xmlInt flags;
    Vimu::xmlInt unid;
};

class xDeveloperPluginsObsolette : public Vimu::xmlDoubleRoot {
public:
    xDeveloperPluginsObsolette();
    ~xDeveloperPluginsObsolette() override;

    Vimu::xmlBool is_on;
    Vimu::xmlArray<xDevPluginObsolette> plugins;
};

class xOstrivanePluginObsolette : public Vimu::xmlStruct {
public:
    xOstrivanePluginObsolette(Vimu::xmlContainer* parent, const Vimu::String& name);
    xOstrivanePluginObsolette& operator=(const xOstrivanePluginObsolette& other);

    Vimu::xmlArray<Vimu::xmlInt> unids;
    Vimu::xmlString path;
};

class xUsrPluginObsolette : public Vimu::xmlStruct {
public:
    xUsrPluginObsolette(Vimu::xmlContainer* parent, const Vimu::String& name);
    xUsrPluginObsolette& operator=(const xUsrPluginObsolette& other);

    Vimu::xmlInt64 uid;
    Vimu::xmlInt unid;
    Vimu::xmlString local_path;
    Vimu::xmlString version;
    Vimu::xmlInt flags;
};

class xUsrNetworkPluginObsolette : public Vimu::xmlStruct {
public:
    xUsrNetworkPluginObsolette(Vimu::xmlContainer* parent, const Vimu::String& name);
    xUsrNetworkPluginObsolette& operator=(const xUsrNetworkPluginObsolette& other);

    Vimu::xmlInt64 uid;
    Vimu::xmlInt unid;
    Vimu::xmlString path;
    Vimu::xmlInt flags;
};

class xUserPluginsObsolette : public Vimu::xmlDoubleRoot {
public:
    xUserPluginsObsolette();
    ~xUserPluginsObsolette() override;

    Vimu::xmlString ostrivane_version;
    Vimu::xmlBool is_off_all;
    Vimu::xmlArray<xUsrPluginObsolette> plugins;
    Vimu::xmlArray<xUsrNetworkPluginObsolette> net_plugins;
    xOstrivanePluginObsolette ostrivane_plugin;
};

// Loads the record (its defaults when its files cannot be read) and, unless "use" is set,
// carries the old records over, deletes their files and stores the record. A personal file
// that cannot be read is kept beside as "<file>.bad" before anything is stored over it.
// Errors of the copying itself (an unreachable list element) reach the caller.
void loadPluginsConfig(xPlugins& config);
