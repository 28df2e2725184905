// The media-information queue: runs the media-information tool ("mediaMetaCmd") on
// catalogued files (the result becomes the hash's "meta" tag in the catalog's tag store,
// "catalog.tags.sqlite") and on changed files of the live trees (the result and the file
// time go to the asset's "meta" and "mtm" tags in its root), or at once for a request.
//
//     recon.queueCatalog(hash, catalogFile);            // the scan's feed, priority 0
//     if (recon.reconNeededOnLive(tags, aid, file, "main:/a.mov", ft))
//         recon.queueLive(file, "main:/a.mov", ft);
//     Vimu::String meta = recon.getMediaInfo(hash);     // stored, or run now
//
// Every queueing is at priority 0, so a command that ran once is not run again while its
// history row lives.
#pragma once

#include "media/cmdqueue.h"

#include <vimu/path.h>
#include <vimu/string.h>
#include <vimu/tcrypt.h>

#include <cstdint>
#include <memory>
#include <set>

namespace Durnavel {

class DBTags;
class DBTagsMaster;
class MediaMan;
class TagSchema;
class xMediaMan;

class ReconQueue : public CmdQueue {
public:
    // Workers: "workerCount" when set, else the processors less one (at least one).
    ReconQueue(const xMediaMan& config, MediaMan& owner, const TagSchema& schema, const Vimu::Path& dbFolder);
    ~ReconQueue() override;

    bool queueCatalog(const tcrypt::Hash& hash, const Vimu::Path& source);
    bool queueLive(const Vimu::Path& source, const Vimu::String& rpath, std::uint64_t fileTime);
    // Whether a live file must be probed: its extension is a live one and its stored "mtm"
    // differs from its file time. Never raises.
    bool reconNeededOnLive(DBTags& tags, const tcrypt::Hash& aid, const Vimu::Path& file, const Vimu::String& rpath,
                           std::uint64_t fileTime);
    bool hasMeta(const tcrypt::Hash& hash);
    // The stored "meta" of the hash, else the tool's answer now (stored when it succeeds,
    // the error object { "error": "..." } when it fails); empty without a master on disk.
    Vimu::String getMediaInfo(const tcrypt::Hash& hash);
    // Whether the scan probes files of this (lower-case) extension.
    bool probesOnScan(const Vimu::String& extension) const { return zOnScan.count(extension) != 0; }
    const Vimu::String& cmdRecon() const { return cmdTemplate(); }
    DBTagsMaster& catalogTags() const { return *zCatalogTags; }

protected:
    void onTaskDone(CmdTask& task) override;
    Vimu::Process::Args taskArgs(const CmdTask& task) const override;

private:
    Vimu::String zCatalogCommand(const tcrypt::Hash& hash, const Vimu::Path& source) const;
    Vimu::String zCatalogResult(const CmdTask& task);

    MediaMan& zOwner;
    std::set<Vimu::String> zOnScan;
    std::set<Vimu::String> zOnLive;
    std::int32_t zMtmTagId;
    std::int32_t zMetaTagId;
    std::unique_ptr<DBTagsMaster> zCatalogTags;
};

} // namespace Durnavel
