#include "media/videoproxyqueue.h"

#include "config/durnaconfig.h"
#include "media/mediaman.h"

#include <vimu/log.h>

#include <unistd.h>

#include <algorithm>
#include <set>

namespace Durnavel {

using Vimu::Error;
using Vimu::Path;
using Vimu::String;

namespace {

int proxyWorkers(const xCmdQueue& conf)
{
    if (conf.workerCount.xIsDefined())
        return conf.workerCount.xGet();
    const long processors = ::sysconf(_SC_NPROCESSORS_ONLN);
    return static_cast<int>(std::clamp(processors / 2, 1L, 64L));
}

std::vector<std::int32_t> heights(const Vimu::xmlArray<Vimu::xmlInt>& list)
{
    std::vector<std::int32_t> out;
    for (int i = 0; i < list.xSize(); ++i)
        out.push_back(list[i].xGet());
    return out;
}

} // namespace

VideoProxyQueue::VideoProxyQueue(const xMediaMan& config, MediaMan& owner, const Path& dbFolder)
    : CmdQueue(String("VideoProxyQueue"), config.videoProxyQueue, config.videoGenCmd.xGet(),
               dbFolder / "video_queue.sqlite", owner.binDir(), owner.stopEvent()),
      zOwner(owner),
      zIncome(heights(config.videoProxyGenOnIncome)),
      zScan(heights(config.videoProxyGenOnScan))
{
    std::set<std::int32_t> all(zIncome.begin(), zIncome.end());
    all.insert(zScan.begin(), zScan.end());
    for (const std::int32_t height : heights(config.videoProxyPermitted))
        all.insert(height);
    zPermitted.assign(all.begin(), all.end());
    startWorkers(proxyWorkers(config.videoProxyQueue));
}

VideoProxyQueue::~VideoProxyQueue() { shutdown(); }

bool VideoProxyQueue::isPermitted(std::int32_t height) const
{
    return std::binary_search(zPermitted.begin(), zPermitted.end(), height);
}

String VideoProxyQueue::zCommand(const tcrypt::Hash& hash, const Path& source, std::int32_t height,
                                 Params& params) const
{
    const Path target = zOwner.proxyPath(MediaMan::kindMovie, hash, height, 0);
    const Path temp = zOwner.tempProxyPath(MediaMan::kindMovie, hash, height, 0);
    ToolValues values;
    values.values[String("$(hash)")] = MediaMan::hashText(hash);
    values.paths[String("$(src)")] = *source;
    values.paths[String("$(dst)")] = *temp;
    values.values[String("$(height)")] = String::number(height);
    // The source is kept as well: the worker runs the tool from the parameters, never from
    // the command text.
    params = Params{MediaMan::hashText(hash), String::number(height), *target, *temp, *source};
    return toolText(cmdTemplate(), values);
}

bool VideoProxyQueue::queueProxy(const tcrypt::Hash& hash, const Path& source, std::int32_t priority,
                                 std::int32_t height)
{
    if (cmdTemplate().isEmpty())
        return false;
    Params params;
    const String cmd = zCommand(hash, source, height, params);
    return queueCmdTask(cmd, priority, params);
}

bool VideoProxyQueue::isProxyQueued(const tcrypt::Hash& hash, const Path& source, std::int32_t height)
{
    if (cmdTemplate().isEmpty())
        return false;
    Params params;
    return isQueued(zCommand(hash, source, height, params));
}

void VideoProxyQueue::beforeRun(CmdTask& task)
{
    const tcrypt::Hash hash(task.params[0], Vimu::Base16);
    zOwner.prepareProxyDirs(MediaMan::kindMovie, Path(task.params[4]), hash, task.params[1].asInt(), 0);
}

Vimu::Process::Args VideoProxyQueue::taskArgs(const CmdTask& task) const
{
    ToolValues values;
    values.values[String("$(binDir)")] = *binDir();
    values.values[String("$(hash)")] = task.params[0];
    values.values[String("$(height)")] = task.params[1];
    values.paths[String("$(dst)")] = task.params[3];
    values.paths[String("$(src)")] = task.params[4];
    return toolArgs(cmdTemplate(), values);
}

void VideoProxyQueue::onTaskDone(CmdTask& task)
{
    const Path target(task.params[2]);
    const Path temp(task.params[3]);
    if (!task.failed()) {
        try {
            if (target.exists())
                target.delFile();
        } catch (const Error& e) {
            // The move tells when it matters.
            Vimu::printDebug(3, name(), String("old proxy not deleted: ") + e.msg());
        }
        temp.move(target);
        return;
    }
    try {
        if (temp.exists())
            temp.delFile();
    } catch (const Error& e) {
        Vimu::printDebug(3, name(), String("temporary output not deleted: ") + e.msg());
    }
}

} // namespace Durnavel
