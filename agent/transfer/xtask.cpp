#include "transfer/xtask.h"

#include "transfer/xman.h"
#include "transfer/xqueue.h"

#include <vimu/log.h>

#include <atomic>

namespace Durnavel {

using Vimu::Error;
using Vimu::String;

namespace {

std::atomic<std::int32_t> gSeq{0};

// The index a kept site index points at after the list changed, by the site's address.
std::int32_t remapped(std::int32_t index, const std::vector<SiteEntry>& before, const std::vector<SiteEntry>& after)
{
    if (index < 0 || index >= static_cast<std::int32_t>(before.size()))
        return -1;
    for (std::size_t i = 0; i < after.size(); ++i)
        if (after[i].address == before[static_cast<std::size_t>(index)].address)
            return static_cast<std::int32_t>(i);
    return -1;
}

} // namespace

std::int32_t nextSeq() { return gSeq.fetch_add(1) + 1; }

XTask::XTask(XMan& man, const TaskRequest& request)
    : TaskDef(request.hash, request.user, request.url),
      zMan(man),
      zRestartTimer(5.0),
      zErrorRestartTimer(request.persistent ? man.persistentErrorRestartTime() : Vimu::Infinity, false),
      zErrorLimit(request.persistent ? request.errorLimit : 1)
{
    for (const SiteEntry& site : request.sites)
        addSite(site);
}

XTask::XTask(XMan& man)
    : zMan(man), zRestartTimer(5.0), zErrorRestartTimer(man.persistentErrorRestartTime(), false)
{
}

XTask::~XTask() { zRunSession.reset(); }

void XTask::touch(bool definitionChanged)
{
    TaskDef::touch(definitionChanged);
    if (zQueue)
        zQueue->touch();
}

std::int32_t XTask::queueId() const { return zQueue ? zQueue->id() : 0; }

void XTask::zLog(int level, const String& text, bool always) const
{
    if (always || queueId() == 0)
        Vimu::printDebug(level, shortName(), text);
}

String XTask::zSeqText(std::int32_t seq) const { return String::number(seq, "%04x"); }

void XTask::setStatus(std::int32_t newStatus, std::int32_t seq)
{
    switch (newStatus) {
    case tsFirstCheck:
        zFirstCheckTimer = Vimu::Timer(zMan.waitFirstResponseTime());
        break;
    case tsInstantDown:
        zInstantTimer = Vimu::Timer(zMan.waitFirstResponseTime());
        break;
    case tsSecondCheck:
        zSecondCheckTimer = Vimu::Timer(zMan.waitResponseTime());
        break;
    case tsRestarting:
        zRestartTimer.mark();
        break;
    case tsError:
        zErrorRestartTimer.mark();
        break;
    default:
        break;
    }
    const String note = newStatus == status ? String("") : String("(was %1)").a(String(statusName()));
    TaskDef::setStatus(newStatus);
    zLog(3, String("...setStatus : {seq:%1} > %2 %3").a(zSeqText(seq)).a(String(statusName())).a(note));
}

void XTask::actionStop(bool quiet)
{
    if (status == tsCompleted)
        return;
    if (!quiet)
        zLog(2, String("XTask::actionStop"));
    handleTaskError(Vimu::errInterrupted());
}

void XTask::zResetSites()
{
    for (SiteEntry& site : sites)
        site.reset();
}

void XTask::actionForceRestart(std::int32_t siteIx)
{
    zLog(2, String("XTask::actionForceRestart: site:%1").a(siteIx));
    if (status == tsCompleted)
        return;
    if (status != tsRestarting) {
        if (isActive())
            handleTaskError(Vimu::errInterrupted());
        zResetSites();
        setStatus(tsRestarting, zSeq);
        zRestartTimer.now();
    }
    zPrefferedSite = siteIx;
}

void XTask::actionEraseSite(std::int32_t siteIx)
{
    zLog(2, String("XTask::actionEraseSite(site: %1)").a(siteIx));
    if (status == tsCompleted)
        return;
    if (zRunSession && zRunSession->siteIx() == siteIx)
        handleTaskError(Error(Error::codeInterrupted));
    if (zValidSite(siteIx)) {
        const std::vector<SiteEntry> before = sites;
        sites.erase(sites.begin() + siteIx);
        zPrefferedSite = remapped(zPrefferedSite, before, sites);
        zInstantSite = remapped(zInstantSite, before, sites);
        if (zRunSession)
            zRunSession->setSiteIx(remapped(zRunSession->siteIx(), before, sites));
    }
    touch(true);
}

void XTask::replaceSites(const std::vector<SiteEntry>& newSites)
{
    const std::vector<SiteEntry> before = sites;
    sites = newSites;
    zPrefferedSite = remapped(zPrefferedSite, before, sites);
    zInstantSite = remapped(zInstantSite, before, sites);
    if (zRunSession)
        zRunSession->setSiteIx(remapped(zRunSession->siteIx(), before, sites));
    touch(true);
}

void XTask::setProgress(std::int64_t fileOfs, const tcrypt::Hash& digest, std::uint32_t flags)
{
    zFileOfs = fileOfs;
    zResumeDigest = digest;
    zTransferFlags = flags;
    touch(false);
}

void XTask::progress(std::int64_t& fileOfs, tcrypt::Hash& digest, std::uint32_t& flags) const
{
    fileOfs = zFileOfs;
    digest = zResumeDigest;
    flags = zTransferFlags;
}

void XTask::writeTail(TaskFileWriter& out) const
{
    out.putHash(zResumeDigest);
    out << zFileOfs << zErrorLimit;
}

void XTask::readTail(TaskFileReader& in)
{
    zResumeDigest = in.hash();
    in >> zFileOfs >> zErrorLimit;
}

void XTask::zStopRunSession(const Error& error)
{
    zLog(3, String("handleSiteError: Run-Session stopped. {seq:%1}, error: %2").a(zSeqText(zSeq)).a(error.code()), true);
    zRunSession.reset();
}

void XTask::handleTaskError(const Error& error)
{
    const int code = error.code();
    setStatus(code == 0 ? tsCompleted : code == Error::codeInterrupted ? tsStopped : tsError, zSeq);
    if (!zRunSession)
        return;
    if (status != tsCompleted)
        zLog(3, String("handleTaskError: Run-Session stopped. {seq:%1}, error: %2").a(zSeqText(zSeq)).a(code), true);
    zRunSession.reset();
}

} // namespace Durnavel
