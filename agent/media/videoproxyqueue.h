// The movie-proxy queue: runs the proxy generator ("videoGenCmd") for a content hash and a
// height. The generator writes a temporary output that the queue moves into place when it
// ends with exit code 0. Proxies are queued by the scan (priority 0), by incoming files (-5)
// and by client requests (-9); lower runs first.
//
//     video.queueProxy(hash, master, -9, 360);
//     video.isProxyQueued(hash, master, 360);     // waiting or running
//
// The temporary output is prepared by the worker that runs the task, right before the
// generator starts: building or looking up a command never touches the disk, so it cannot
// delete the output of a run under way.
#pragma once

#include "media/cmdqueue.h"

#include <vimu/path.h>
#include <vimu/string.h>
#include <vimu/tcrypt.h>

#include <cstdint>
#include <vector>

namespace Durnavel {

class MediaMan;
class xMediaMan;

class VideoProxyQueue : public CmdQueue {
public:
    // Workers: "workerCount" when set, else half the processors (at least one).
    VideoProxyQueue(const xMediaMan& config, MediaMan& owner, const Vimu::Path& dbFolder);
    ~VideoProxyQueue() override;

    // False at once without a template.
    bool queueProxy(const tcrypt::Hash& hash, const Vimu::Path& source, std::int32_t priority, std::int32_t height);
    bool isProxyQueued(const tcrypt::Hash& hash, const Vimu::Path& source, std::int32_t height);

    // Every configured height, ascending, once each.
    const std::vector<std::int32_t>& permittedHeights() const { return zPermitted; }
    const std::vector<std::int32_t>& incomeHeights() const { return zIncome; }
    const std::vector<std::int32_t>& scanHeights() const { return zScan; }
    bool isPermitted(std::int32_t height) const;

protected:
    void beforeRun(CmdTask& task) override;
    void onTaskDone(CmdTask& task) override;
    Vimu::Process::Args taskArgs(const CmdTask& task) const override;

private:
    // The command text and parameters: hash, height, final path, temporary path, source.
    Vimu::String zCommand(const tcrypt::Hash& hash, const Vimu::Path& source, std::int32_t height,
                          Params& params) const;

    MediaMan& zOwner;
    std::vector<std::int32_t> zPermitted;
    std::vector<std::int32_t> zIncome;
    std::vector<std::int32_t> zScan;
};

} // namespace Durnavel
