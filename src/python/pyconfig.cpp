#include "pyconfig.h"

#include <vimu/log.h>

namespace {

Vimu::String str(const char* text)
{
    return Vimu::String(text);
}

// What a record whose files cannot be read starts from.
constexpr const char* emptyDocument = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config>\t</config>";

// Bit 0 ("switched off") for every entry that was off in any way in the old records.
int migratedFlags(int old)
{
    return old > 0 ? 1 : old;
}

// A file that the program is about to replace or delete although it could not read it: kept
// beside, so that what the user had in it can still be recovered by hand.
void keepUnreadable(const Vimu::Path& file, const Vimu::Error& error)
{
    if (!file || !file.isFile())
        return;
    const Vimu::Path kept = file + str(".bad");
    try {
        file.move(kept);
        Vimu::printWarning(error, Vimu::String("Unreadable plug-in configuration kept as %1").a(*kept));
    } catch (const Vimu::Error& moveError) {
        Vimu::printWarning(moveError, Vimu::String("Unreadable plug-in configuration %1 cannot be kept").a(*file));
    }
}

// The old records: a file that is missing counts as an empty record, one that cannot be
// parsed too. Either way the record is done with afterwards, so its file goes.
template <class Record> class OldRecord {
public:
    OldRecord()
    {
        try {
            record.xLoad();
        } catch (const Vimu::Error& error) {
            Vimu::printDebug(1, error.msg());
            loadError = error;
            failed = true;
        }
    }

    void removeFile() const
    {
        const Vimu::Path file = record.xLastLoadPath();
        if (!file || !file.isFile())
            return;
        if (failed) {
            keepUnreadable(file, loadError);
            return;
        }
        try {
            file.delFile();
        } catch (const Vimu::Error& error) {
            Vimu::printWarning(error, Vimu::String("Old plug-in configuration %1 cannot be deleted").a(*file));
        }
    }

    Record record;

private:
    Vimu::Error loadError;
    bool failed = false;
};

xPlugin& appendPlugin(xPlugins& config)
{
    config.pyplugins.xInsert(config.pyplugins.xSize());
    return config.pyplugins[config.pyplugins.xSize() - 1];
}

} // namespace

xPlugin::xPlugin(Vimu::xmlContainer* parent, const Vimu::String& name)
    : Vimu::xmlStruct(parent, name),
      typeInstall(this, "typeInstall", -1),
      uid(this, "uid", -2),
      unid(this, "unid", -1),
      version(this, "version", str("")),
      path(this, "path", str("")),
      desc(this, "desc", str("")),
      flags(this, "flags", 0)
{
}

xPlugin& xPlugin::operator=(const xPlugin& other)
{
    Vimu::xmlStruct::operator=(other);
    typeInstall = other.typeInstall;
    uid = other.uid;
    unid = other.unid;
    version = other.version;
    path = other.path;
    desc = other.desc;
    flags = other.flags;
    return *this;
}

xOstrivanePlugin::xOstrivanePlugin(Vimu::xmlContainer* parent, const Vimu::String& name)
    : Vimu::xmlStruct(parent, name),
      unids(this, "unids/unid", false),
      version(this, "version", str("2020-01-01 00:00:00")),
      path(this, "path", str(""))
{
}

xOstrivanePlugin& xOstrivanePlugin::operator=(const xOstrivanePlugin& other)
{
    Vimu::xmlStruct::operator=(other);
    unids = other.unids;
    version = other.version;
    path = other.path;
    return *this;
}

xPlugins::xPlugins()
    : Vimu::xmlDoubleRoot(str("plugins"), false, Vimu::String(), Vimu::String()),
      use(this, "use", false),
      ostrivane_plugin(this, "ostrivane_plugin"),
      disabledAll(this, "disabledAll", false),
      enabledDevelop(this, "enabledDevelop", false),
      pyplugins(this, "pyplugins/plugin", false),
      archiveMaxEntries(this, "archiveMaxEntries", 10000),
      archiveMaxBytes(this, "archiveMaxBytes", 1073741824LL)
{
}

xPlugins::~xPlugins() = default;

xDevPluginObsolette::xDevPluginObsolette(Vimu::xmlContainer* parent, const Vimu::String& name)
    : Vimu::xmlStruct(parent, name),
      path(this, "path", str("")),
      desc(this, "desc", str("")),
      flags(this, "flags", 0),
      unid(this, "unid", -1)
{
}

xDevPluginObsolette& xDevPluginObsolette::operator=(const xDevPluginObsolette& other)
{
    Vimu::xmlStruct::operator=(other);
    path = other.path;
    desc = other.desc;
    flags = other.flags;
    unid = other.unid;
    return *this;
}

xDeveloperPluginsObsolette::xDeveloperPluginsObsolette()
    : Vimu::xmlDoubleRoot(str("developer_plugins"), false, Vimu::String(), Vimu::String()),
      is_on(this, "is_on", false),
      plugins(this, "plugins/plugin", false)
{
}

xDeveloperPluginsObsolette::~xDeveloperPluginsObsolette() = default;

xOstrivanePluginObsolette::xOstrivanePluginObsolette(Vimu::xmlContainer* parent, const Vimu::String& name)
    : Vimu::xmlStruct(parent, name), unids(this, "unids/unid", false), path(this, "path", str(""))
{
}

xOstrivanePluginObsolette& xOstrivanePluginObsolette::operator=(const xOstrivanePluginObsolette& other)
{
    Vimu::xmlStruct::operator=(other);
    unids = other.unids;
    path = other.path;
    return *this;
}

xUsrPluginObsolette::xUsrPluginObsolette(Vimu::xmlContainer* parent, const Vimu::String& name)
    : Vimu::xmlStruct(parent, name),
      uid(this, "uid", -2),
      unid(this, "unid", -1),
      local_path(this, "local_path", str("")),
      version(this, "version", str("")),
      flags(this, "flags", 0)
{
}

xUsrPluginObsolette& xUsrPluginObsolette::operator=(const xUsrPluginObsolette& other)
{
    Vimu::xmlStruct::operator=(other);
    uid = other.uid;
    unid = other.unid;
    local_path = other.local_path;
    version = other.version;
    flags = other.flags;
    return *this;
}

xUsrNetworkPluginObsolette::xUsrNetworkPluginObsolette(Vimu::xmlContainer* parent, const Vimu::String& name)
    : Vimu::xmlStruct(parent, name),
      uid(this, "uid", -2),
      unid(this, "unid", -1),
      path(this, "path", str("")),
      flags(this, "flags", 0)
{
}

xUsrNetworkPluginObsolette& xUsrNetworkPluginObsolette::operator=(const xUsrNetworkPluginObsolette& other)
{
    Vimu::xmlStruct::operator=(other);
    uid = other.uid;
    unid = other.unid;
    path = other.path;
    flags = other.flags;
    return *this;
}

xUserPluginsObsolette::xUserPluginsObsolette()
    : Vimu::xmlDoubleRoot(str("user_plugins"), false, Vimu::String(), Vimu::String()),
      ostrivane_version(this, "ostrivane_version", str("2020-01-01 00:00:00")),
      is_off_all(this, "is_off_all", false),
      plugins(this, "plugins/plugin", false),
      net_plugins(this, "net_plugins/net_plugin", false),
      ostrivane_plugin(this, "ostrivane_plugin")
{
}

xUserPluginsObsolette::~xUserPluginsObsolette() = default;

void loadPluginsConfig(xPlugins& config)
{
    try {
        config.xLoad();
    } catch (const Vimu::Error& error) {
        Vimu::printDebug(1, error.msg());
        // The record is stored below in any case: the personal file it could not read would
        // be lost under the defaults.
        keepUnreadable(config.xFindPersonalCfg(false), error);
        config.xLoadDefaults(str(emptyDocument));
    }
    if (config.use.xGet())
        return;

    {
        const OldRecord<xDeveloperPluginsObsolette> old;
        const xDeveloperPluginsObsolette& developer = old.record;
        config.enabledDevelop.xSet(developer.is_on.xGet());
        for (int i = 0; i < developer.plugins.xSize(); ++i) {
            const xDevPluginObsolette& from = developer.plugins[i];
            xPlugin& to = appendPlugin(config);
            to.typeInstall.xSet(2);
            to.unid.xSet(from.unid.xGet());
            to.path.xSet(from.path.xGet());
            to.desc.xSet(from.desc.xGet());
            to.flags.xSet(migratedFlags(from.flags.xGet()));
        }
        old.removeFile();
    }

    {
        const OldRecord<xUserPluginsObsolette> old;
        const xUserPluginsObsolette& user = old.record;
        config.disabledAll.xSet(user.is_off_all.xGet());
        config.ostrivane_plugin.version.xSet(user.ostrivane_version.xGet());
        config.ostrivane_plugin.path.xSet(user.ostrivane_plugin.path.xGet());
        for (int j = 0; j < user.ostrivane_plugin.unids.xSize(); ++j) {
            config.ostrivane_plugin.unids.xInsert(j);
            config.ostrivane_plugin.unids[j].xSet(user.ostrivane_plugin.unids[j].xGet());
        }
        for (int i = 0; i < user.plugins.xSize(); ++i) {
            const xUsrPluginObsolette& from = user.plugins[i];
            xPlugin& to = appendPlugin(config);
            to.typeInstall.xSet(0);
            to.uid.xSet(from.uid.xGet());
            to.unid.xSet(from.unid.xGet());
            to.version.xSet(from.version.xGet());
            to.path.xSet(from.local_path.xGet());
            to.flags.xSet(migratedFlags(from.flags.xGet()));
        }
        for (int i = 0; i < user.net_plugins.xSize(); ++i) {
            const xUsrNetworkPluginObsolette& from = user.net_plugins[i];
            xPlugin& to = appendPlugin(config);
            to.typeInstall.xSet(1);
            to.uid.xSet(from.uid.xGet());
            to.unid.xSet(from.unid.xGet());
            to.path.xSet(from.path.xGet());
            to.flags.xSet(migratedFlags(from.flags.xGet()));
        }
        old.removeFile();
    }

    config.use.xSet(true);
    config.xStore();
}
