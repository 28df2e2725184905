#include "media/reconqueue.h"

#include "catalog/catalog.h"
#include "catalog/dbtags.h"
#include "catalog/tagschema.h"
#include "config/durnaconfig.h"
#include "media/mediaman.h"
#include "media/mediaroots.h"

#include <vimu/log.h>

#include <unistd.h>

#include <algorithm>

namespace Durnavel {

using Vimu::Error;
using Vimu::Path;
using Vimu::String;

namespace {

const String kindCatalogQueue("catalog_queue");
const String kindCatalogInstant("catalog_instant");
const String kindLive("live");

int reconWorkers(const xCmdQueue& conf)
{
    if (conf.workerCount.xIsDefined())
        return conf.workerCount.xGet();
    const long processors = ::sysconf(_SC_NPROCESSORS_ONLN);
    return static_cast<int>(std::clamp(processors - 1, 1L, 64L));
}

std::set<String> lowerSet(const Vimu::xmlArray<Vimu::xmlString>& list)
{
    std::set<String> out;
    for (int i = 0; i < list.xSize(); ++i)
        out.insert(list[i].xGet().asLower());
    return out;
}

String extensionOf(const Path& file) { return file.fileExt().asLower(); }

} // namespace

ReconQueue::ReconQueue(const xMediaMan& config, MediaMan& owner, const TagSchema& schema, const Path& dbFolder)
    : CmdQueue(String("mediaInfo"), config.mediaMetaQueue, config.mediaMetaCmd.xGet(), dbFolder / "recon_queue.sqlite",
               owner.binDir(), owner.stopEvent()),
      zOwner(owner),
      zOnScan(lowerSet(config.reconOnScan)),
      zOnLive(lowerSet(config.reconOnLive)),
      zMtmTagId(schema.mtmTagId),
      zMetaTagId(schema.metaTagId),
      zCatalogTags(std::make_unique<DBTagsMaster>(dbFolder / "catalog.tags.sqlite", &schema))
{
    startWorkers(reconWorkers(config.mediaMetaQueue));
}

ReconQueue::~ReconQueue()
{
    // The workers use the tag store: they end first.
    shutdown();
}

String ReconQueue::zCatalogCommand(const tcrypt::Hash& hash, const Path& source) const
{
    if (cmdRecon().isEmpty())
        throw Vimu::errInvalidArgument("cmdRecon is not set");
    ToolValues values;
    values.paths[String("$(src)")] = *source;
    values.values[String("$(hash)")] = MediaMan::hashText(hash);
    return toolText(cmdRecon(), values);
}

bool ReconQueue::queueCatalog(const tcrypt::Hash& hash, const Path& source)
{
    const String cmd = zCatalogCommand(hash, source);
    return queueCmdTask(cmd, 0, Params{kindCatalogQueue, *source, MediaMan::hashText(hash), String(""), String("")});
}

bool ReconQueue::queueLive(const Path& source, const String& rpath, std::uint64_t fileTime)
{
    if (cmdRecon().isEmpty())
        throw Vimu::errInvalidArgument("cmdRecon is not set");
    // The same text for the same file, whatever its time: a file probed once is not probed
    // again while the history row of that probe lives.
    ToolValues values;
    values.paths[String("$(src)")] = *source;
    values.values[String("$(hash)")] = String("");
    const String cmd = toolText(cmdRecon(), values);
    return queueCmdTask(cmd, 0,
                        Params{kindLive, *source, rpath, String::number(static_cast<unsigned long long>(fileTime)),
                               String("")});
}

bool ReconQueue::reconNeededOnLive(DBTags& tags, const tcrypt::Hash& aid, const Path& file, const String&,
                                   std::uint64_t fileTime)
{
    try {
        if (cmdRecon().isEmpty() || zOnLive.count(extensionOf(file)) == 0)
            return false;
        const Vimu::Variant stored = tags.scalarTag(zMtmTagId, aid);
        if (stored.isNull())
            return true;
        return static_cast<std::uint64_t>(stored.asInt64()) != fileTime;
    } catch (const Error& e) {
        Vimu::printDebug(1, String("reconNeededOnLive()"), e.msg());
        return false;
    }
}

bool ReconQueue::hasMeta(const tcrypt::Hash& hash)
{
    return zMetaTagId != 0 && zCatalogTags->hasTag(zMetaTagId, hash);
}

Vimu::Process::Args ReconQueue::taskArgs(const CmdTask& task) const
{
    ToolValues values;
    values.values[String("$(binDir)")] = *binDir();
    values.paths[String("$(src)")] = task.params[1];
    values.values[String("$(hash)")] = task.params[0] == kindLive ? String("") : task.params[2];
    return toolArgs(cmdTemplate(), values);
}

void ReconQueue::onTaskDone(CmdTask& task)
{
    if (task.params[0] == kindLive) {
        MediaRoots* roots = zOwner.roots();
        if (!roots)
            throw Error(Error::codeFileNotFound, "Root was not found");
        if (!task.failed() && zMtmTagId != 0 && zMetaTagId != 0) {
            bool ok = false;
            const unsigned long long fileTime = task.params[3].asULongLong(&ok);
            const std::vector<std::uint32_t> ids{static_cast<std::uint32_t>(zMtmTagId),
                                                 static_cast<std::uint32_t>(zMetaTagId)};
            const std::vector<Vimu::Variant> values{Vimu::Variant(static_cast<long long>(fileTime)),
                                                    Vimu::Variant(task.output)};
            roots->postTagValues(task.params[2], ids, values);
        }
        return;
    }
    if (task.params[0] == kindCatalogQueue)
        zCatalogResult(task);
}

String ReconQueue::zCatalogResult(const CmdTask& task)
{
    const tcrypt::Hash hash(task.params[2], Vimu::Base16);
    if (!task.failed()) {
        if (zMetaTagId != 0)
            zCatalogTags->setScalarTag(zMetaTagId, hash, Vimu::Variant(task.output));
        return task.output;
    }
    String message = task.error.code() != 0 && !task.error.msg().isEmpty() ? task.error.formatMsg() : task.output;
    message.quoteJSON();
    return String("{ \"error\": \"") + message + String("\" }");
}

String ReconQueue::getMediaInfo(const tcrypt::Hash& hash)
{
    if (zMetaTagId != 0) {
        const Vimu::Variant stored = zCatalogTags->scalarTag(zMetaTagId, hash);
        if (!stored.isNull())
            return stored.asString();
    }
    const Path master = zOwner.masterFile(hash);
    if (!master || !master.isFile())
        return String("");
    const CmdTask task =
        runTaskNow(zCatalogCommand(hash, master),
                   Params{kindCatalogInstant, *master, MediaMan::hashText(hash), String(""), String("")});
    return zCatalogResult(task);
}

} // namespace Durnavel
