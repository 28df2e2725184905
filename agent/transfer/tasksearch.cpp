// The site search of a transfer task: how an attempt finds a site, what the sites' answers
// and the runs' ends do to the task, and when it restarts, completes or fails.

#include "catalog/catalog.h"
#include "endpoints/acceptor.h"
#include "platform/diskfiles.h"
#include "transfer/hub.h"
#include "transfer/sitestatistics.h"
#include "transfer/storagepath.h"
#include "transfer/xman.h"
#include "transfer/xqueue.h"
#include "transfer/xtask.h"

#include <vimu/file.h>
#include <vimu/log.h>
#include <vimu/outlog.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace Durnavel {

using Vimu::Error;
using Vimu::Path;
using Vimu::String;

void XTask::startAttempt()
{
    const Vimu::Timer started;
    zSeq = nextSeq();
    try {
        bool done = false;
        if (zMan.isDownload()) {
            const DBCatalog::Entry entry = zMan.catalog().resolveSingleDownloadFile(hash);
            if (entry.uid != 0) {
                const String path = *zMan.catalog().composePath(entry.path, true);
                zMan.acceptor().postTaskComplyMsg(&hash, queueId(), 1, path);
                String text = String("Downloaded file already located in catalog : {seq:%1}, queue: %2 : ")
                                  .a(zSeqText(zSeq))
                                  .a(queueId());
                text << path;
                zLog(3, text);
                handleTaskError(Error(0, text));
                done = true;
            }
        }
        if (!done) {
            int toAsk = 0;
            for (std::size_t i = 0; i < sites.size(); ++i) {
                SiteEntry& site = sites[i];
                if (static_cast<std::int32_t>(i) == zPrefferedSite ||
                    (zPrefferedSite == -1 && site.attempts < zErrorLimit)) {
                    site.recordResult(0, Error(-1), false);
                    ++toAsk;
                } else {
                    site.recordResult(zSeq, Error(0), false);
                }
            }
            const String preferred = zValidSite(zPrefferedSite)
                                         ? String("%1@<%2>")
                                               .a(sites[static_cast<std::size_t>(zPrefferedSite)].name)
                                               .a(sites[static_cast<std::size_t>(zPrefferedSite)].address)
                                         : String("<none>");
            zLog(3, String("starting %1 : {seq:%2}, queueID:%3, errorLimit:%4, prefferedSite:%5")
                        .a(String(zMan.isDownload() ? "download" : "upload"))
                        .a(zSeqText(zSeq))
                        .a(queueId())
                        .a(zErrorLimit)
                        .a(preferred));
            // An attempt that asks nobody would wait for answers until the task expires.
            if (toAsk == 0)
                throw Error(Error::codeDefault, "no site to ask");
            if (zPrefferedSite == -1 && status == tsReady &&
                zMan.hub().queryCheck(zSeq, zMan, sites, hash, url, 1)) {
                setStatus(tsFirstCheck, zSeq);
            } else {
                zMan.hub().queryCheck(zSeq, zMan, sites, hash, url, 2);
                setStatus(tsSecondCheck, zSeq);
            }
        }
    } catch (const Error& e) {
        handleTaskError(e);
    }
    if (started.elapsedSec() > 1.0)
        zLog(3, String("Starting TOO Long! : {seq:%1} , %2 sec...").a(zSeqText(zSeq)).a(started.elapsedSec(), ".6g"));
}

bool XTask::step(bool mayStart)
{
    switch (status) {
    case tsFirstCheck:
        if (zFirstCheckTimer.expired()) {
            zLog(3, String("check-best-site phase timeout: {seq:%1}").a(zSeqText(zSeq)));
            zMan.hub().queryCheck(zSeq, zMan, sites, hash, url, 2);
            setStatus(tsSecondCheck, zSeq);
        }
        break;
    case tsInstantDown:
        if (zInstantTimer.expired()) {
            zLog(3, String("instant download timeout: {seq:%1}").a(zSeqText(zSeq)));
            zMan.hub().queryCheck(zSeq, zMan, sites, hash, url, 2);
            setStatus(tsSecondCheck, zSeq);
        }
        break;
    case tsSecondCheck:
        if (zSecondCheckTimer.expired()) {
            zLog(3, String("check-all-site phase timeout: {seq:%1}").a(zSeqText(zSeq)));
            // The timer stays expired: while the phase lasts, every step counts one more
            // attempt against each silent site.
            for (std::size_t i = 0; i < sites.size(); ++i) {
                if (sites[i].lastSeq == zSeq)
                    continue;
                handleSiteError(static_cast<std::int32_t>(i),
                                Error(Error::codeTimeout, String("Server did not reply in %1 sec")
                                                              .a(zSecondCheckTimer.elapsedSec(), ".6g")),
                                false);
            }
        }
        break;
    case tsConnecting:
        if (zRunSession)
            setStatus(tsRun, zSeq);
        break;
    default:
        break;
    }
    if (mayStart && !isActive()) {
        if (status == tsReady) {
            startAttempt();
        } else if (status == tsRestarting && zRestartTimer.expired()) {
            zLog(3, String("... restarting after %1 sec").a(zRestartTimer.elapsedSec(), "%.2f"));
            startAttempt();
        } else if (status == tsError && zErrorRestartTimer.expired()) {
            const double waited = zErrorRestartTimer.elapsedSec();
            zLog(2, String("XTask::actionForceRestart: site:%1").a(-1));
            zResetSites();
            setStatus(tsRestarting, zSeq);
            zRestartTimer.now();
            zPrefferedSite = -1;
            zLog(3, String("... Cold-restart after error in %1 sec").a(waited, "%.2f"));
            startAttempt();
        }
    }
    return isActive();
}

int XTask::replyMsg(const Vimu::Queue::Msg& msg)
{
    if (msg.param() != zSeq)
        return 0;
    if (msg.id() == mk_siteState)
        zReplySiteState(msg);
    else if (msg.id() == mk_instantReply)
        zReplyInstant(msg);
    return 1;
}

void XTask::zReplySiteState(const Vimu::Queue::Msg& msg)
{
    const SiteState state = SiteState::read(msg);
    std::int32_t index = -1;
    for (std::size_t i = 0; i < sites.size(); ++i) {
        if (sites[i].address == state.address) {
            index = static_cast<std::int32_t>(i);
            break;
        }
    }
    const int code = state.error.code();
    if (index < 0) {
        // The site left the list while its answer was on the way: nothing to record.
        zLog(3, String("...  replyMsg: siteState {seq:%1} > site <%2> is not in the list, error: %3 ")
                    .a(zSeqText(zSeq))
                    .a(state.address)
                    .a(code));
        return;
    }
    SiteEntry& site = sites[static_cast<std::size_t>(index)];
    zLog(3, String("...  replyMsg: siteState {seq:%1} %2 > site<%3@%4> error: %5 ")
                .a(zSeqText(zSeq))
                .a(String(""))
                .a(site.name)
                .a(site.address)
                .a(code));
    if (code >= 0) {
        handleSiteError(index, state.error, true);
        return;
    }
    if (code != -1 && code != -2)
        return;
    const bool download = zMan.isDownload();
    if (!download && code == -1) {
        handleSiteError(index, Error(0, "File already exists on remote site"), false);
        return;
    }
    if (download && code == -2) {
        handleSiteError(index, Error(Error::codeDefault, String("File not found on remote site: %1").a(hash.asStr(Vimu::Base16))),
                        true);
        return;
    }
    if (state.instant) {
        if (status == tsError)
            return;
        setStatus(tsInstantDown, zSeq);
        zInstantSite = index;
        zInstantSize = state.size;
        site.recordResult(0, Error(0), false);
        return;
    }
    if (zRunSession || site.lastSeq == zSeq || (status != tsFirstCheck && status != tsSecondCheck))
        return;
    // A site's stream count is one unsigned byte; more than 64 streams are never run.
    const int streams = std::min<int>(download ? state.streamsDown : state.streamsUp, 64);
    zLog(3, String("Run-Session starting {seq:%1} > site<%2@%3> [max_streams: %4]")
                .a(zSeqText(zSeq))
                .a(site.name)
                .a(site.address)
                .a(streams),
         true);
    try {
        zRunSession = zMan.startTask(*this, zSeq, index, static_cast<std::int8_t>(streams), state.size);
        if (zRunSession)
            setStatus(tsConnecting, zSeq);
        sites[static_cast<std::size_t>(index)].recordResult(0, Error(0), false);
    } catch (const Error& e) {
        handleSiteError(index, e, false);
    }
}

void XTask::zReplyInstant(const Vimu::Queue::Msg& msg)
{
    if (status != tsInstantDown || !zValidSite(zInstantSite))
        return;
    const auto code = static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(msg.ptr()));
    Vimu::BufOut<128> in = msg.dataOut();
    try {
        if (code != 0) {
            handleSiteError(zInstantSite, in.error(), false);
            return;
        }
        zStoreInstantFile(in);
    } catch (const Error& e) {
        handleSiteError(zInstantSite, e, false);
    }
}

void XTask::zStoreInstantFile(Vimu::BufOut<128>& in)
{
    std::uint32_t type = 0;
    in >> type;
    if (type != pc_startReply)
        throw Vimu::errNetProtocolViolated("Instant download: record 101 expected");
    const char* head = in.zGetData(112);
    std::int64_t size = 0;
    std::int64_t modified = 0;
    std::int32_t unid = 0;
    std::memcpy(&size, head, 8);
    std::memcpy(&modified, head + 8, 8);
    std::memcpy(&unid, head + 52, 4);
    String name = in.str();
    if (name.isEmpty())
        name = hash.asStr(Vimu::Base16);
    in.str();
    in.str();
    std::uint32_t length = 0;
    in >> length;
    const char* bytes = in.zGetData(static_cast<int>(length));
    const std::uint64_t fileTime = Vimu::File::toFTime(modified);

    // The site's bytes name no file until they prove to be the task's file.
    const tcrypt::Hash received = tcrypt::Hash::calc(bytes, length);
    if (received != hash || static_cast<std::int64_t>(length) != size || size != zInstantSize)
        throw Vimu::errNetProtocolViolated(String("Instant download does not match the task: hash %1, size %2")
                                               .a(received.asStr(Vimu::Base16))
                                               .a(static_cast<long long>(length)));

    Catalog& catalog = zMan.catalog();
    const String target = makeTemplatedPath(name, catalog.root(), url, queueId() != 0, catalog.incomeUrlFormat());
    const Path temp = makeTempFilePath(catalog.incomingFolder(), name, hash);
    Path stored;
    try {
        if (temp.exists() || temp.isSymLink())
            temp.delFile();
        Disk::createExclusive(temp, 0600);
        {
            Vimu::File out(temp, Vimu::File::omWrite);
            if (out.write(bytes, length) != length)
                throw Vimu::errEOF();
            out.close();
        }
        temp.setTime(0, fileTime);
        stored = catalog.ingestReceivedFile(temp, target, hash, unid, false);
    } catch (const Error&) {
        if (temp.exists())
            temp.delFile();
        throw;
    }
    // Without duplicates a file the catalog holds already stays the one served.
    const String path = !stored ? *catalog.composePath(catalog.resolveSingleDownloadFile(hash).path, true)
                                : *catalog.composePath(catalog.relativePath(*stored), true);
    zMan.acceptor().postTaskComplyMsg(&hash, queueId(), 1, path);
    const double seconds = zInstantTimer.elapsedSec();
    zMan.statistics().siteStat(sites[static_cast<std::size_t>(zInstantSite)].address,
                               static_cast<double>(size) / ((seconds > 0 ? seconds : 1e-6) * 1024.0), true);
    handleSiteError(zInstantSite,
                    Error(0, String("Instant-down success. Size %1, Time %2 msec")
                                 .a(Vimu::OutLog::formatFileSize(size))
                                 .a(seconds * 1000.0, "%.1f")),
                    false);
}

void XTask::handleSiteError(std::int32_t siteIx, const Error& error, bool fatal)
{
    const bool disconnected = zRunSession && zRunSession->siteIx() == siteIx;
    if (zValidSite(siteIx)) {
        SiteEntry& site = sites[static_cast<std::size_t>(siteIx)];
        site.recordResult(zSeq, error, fatal);
        const SiteStatistics::Counters counters = zMan.statistics().recordResult(url, site.address, site.name, error);
        const String verdict = fatal ? String("FATAL") : String("[attempts %1/%2]").a(site.attempts).a(zErrorLimit);
        zLog(3, String("handleSiteError: %9 : {seq:%1} > %2@%3 status:%4%5 (statsPrj:%6 good:%7 / bad:%8)")
                    .a(zSeqText(zSeq))
                    .a(site.name)
                    .a(site.address)
                    .a(error.code() == 0 ? String("OK") : error.formatMsg())
                    .a(String(disconnected ? " (disconnected)" : ""))
                    .a(SiteStatistics::projectKey(url))
                    .a(counters.good)
                    .a(counters.bad)
                    .a(verdict));
    }
    if (error.code() == 0) {
        setStatus(tsCompleted, zSeq);
        if (disconnected)
            zStopRunSession(error);
    } else {
        int exhausted = 0;
        int failed = 0;
        for (const SiteEntry& site : sites) {
            if (site.attempts >= zErrorLimit)
                ++exhausted;
            else if (site.lastError.code() > 0)
                ++failed;
        }
        const int count = static_cast<int>(sites.size());
        if (exhausted == count) {
            zLog(3, String("... All sites was Fatal-Failed or Retry-count exeeded limit %2 in {seq:%1}")
                        .a(zSeqText(zSeq))
                        .a(zErrorLimit));
            setStatus(tsError, zSeq);
            if (disconnected)
                zStopRunSession(error);
        } else if (disconnected) {
            setStatus(tsRestarting, zSeq);
            zLog(3, String("... Restart after failed RunningSession in %2 sec {seq:%1}")
                        .a(zSeqText(zSeq))
                        .a(zRestartTimer.restSec(), "%.1f"));
            zStopRunSession(error);
        } else if (exhausted + failed >= count) {
            setStatus(tsRestarting, zSeq);
            zLog(3, String("... Restart after all sites failed in %2 sec {seq:%1} ")
                        .a(zSeqText(zSeq))
                        .a(zRestartTimer.restSec(), "%.1f"));
        } else if (!zRunSession && status != tsFirstCheck && status != tsSecondCheck) {
            zLog(0,
                 String("handleSiteError.STRANGE_STATE: {seq:%1} > error:%2 status:%3 (siteIX:%4 runSession->siteIx:%5)")
                     .a(zSeqText(zSeq))
                     .a(error.code() == 0 ? String("OK") : error.formatMsg())
                     .a(status)
                     .a(siteIx)
                     .a(zRunSession ? zRunSession->siteIx() : 0),
                 true);
        }
    }
    if (!isActive() && zRunSession)
        zStopRunSession(error);
}

} // namespace Durnavel
