#include "transfer/taskdef.h"

#include <vimu/datetime.h>
#include <vimu/path.h>
#include <vimu/timer.h>
#include <vimu/variant.h>

#include <ctime>

namespace Durnavel {

using Vimu::Error;
using Vimu::String;

namespace {

std::int64_t nowSeconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

const char zeros[32] = {};

} // namespace

void putTableHead(Vimu::NetSendBuffer& out, std::uint32_t kind)
{
    out << pc_taskTable << static_cast<std::uint64_t>(Vimu::Timer::tick()) << kind;
    out.zPutData(zeros, 32);
}

// ---- SiteEntry ----

SiteEntry::SiteEntry(const String& name_, const String& address_, const String& cert_, std::int32_t skey_)
    : name(name_), address(address_), cert(cert_), skey(skey_)
{
}

void SiteEntry::reset()
{
    lastSeq = -1;
    lastTime = 0;
    lastError = Error(-1);
    attempts = 0;
}

void SiteEntry::recordResult(std::int32_t seq, const Error& error, bool fatal)
{
    if (error.code() > 0)
        attempts = fatal ? 666 : attempts + 1;
    if (error.code() != 0)
        lastError = error;
    lastTime = nowSeconds();
    lastSeq = seq;
}

// ---- TaskDef ----

const char* TaskDef::taskTableColumns = "tableKind, hash, status, creationTime, user, url, fileName, fileSize, fileOfs";

TaskDef::TaskDef() = default;

TaskDef::TaskDef(const tcrypt::Hash& hash_, const String& user_, const String& url_)
{
    hash = hash_;
    user = user_;
    url = url_;
    creationTime = nowSeconds();
    definitionStamp = progressStamp = Vimu::Timer::tick();
}

TaskDef::~TaskDef() = default;

void TaskDef::touch(bool definitionChanged)
{
    progressStamp = Vimu::Timer::tick();
    if (definitionChanged)
        definitionStamp = progressStamp;
}

const char* TaskDef::statusName(std::int32_t status)
{
    switch (status) {
    case tsReady:
        return "tsReady";
    case tsFirstCheck:
        return "tsFirstCheck";
    case tsInstantDown:
        return "tsInstantDown";
    case tsSecondCheck:
        return "tsSecondCheck";
    case tsConnecting:
        return "tsConnecting";
    case tsRun:
        return "tsRun";
    case tsRestarting:
        return "tsRestarting";
    case tsCompleted:
        return "tsCompleted";
    case tsStopped:
        return "tsStopped";
    case tsError:
        return "tsError";
    default:
        return "UNKNOWN";
    }
}

void TaskDef::setStatus(std::int32_t newStatus)
{
    if (status == tsCompleted)
        return;
    if ((status == tsStopped || status == tsError) && newStatus != tsRestarting)
        return;
    status = newStatus;
    touch(true);
}

bool TaskDef::isHidden() const { return user.compare(String(hiddenTaskUser), false) == 0; }

bool TaskDef::writeRow(Vimu::NetSendBuffer& out, std::uint64_t since, std::uint32_t rowFlags) const
{
    if (!(rowFlags & rowHidden) && isHidden())
        return false;
    std::uint32_t parts = 0;
    if (definitionStamp >= since)
        parts |= 1;
    if (progressStamp >= since)
        parts |= 2;
    out.zPutData(hash.words, 32);
    out << parts << std::uint32_t(0);
    if (parts & 1) {
        out << creationTime << fileSize << static_cast<std::int32_t>(sites.size()) << status;
        out.zPutData(zeros, 28);
        out.putString(user, false);
        out.putString(url, false);
        out.putString(fileName, false);
        out.putString(String(), false);
        for (const SiteEntry& site : sites) {
            out << site.lastTime << std::int32_t(site.lastError.code());
            out.zPutData(zeros, 12);
            out.putString(site.name, false);
            out.putString(site.lastError.msg(), false);
            out.putString(String(), false);
        }
    }
    if (parts & 2)
        out << fileOfs() << static_cast<std::int32_t>(transferFlags()) << std::uint32_t(0);
    return parts != 0;
}

bool TaskDef::fillRow(Vimu::Table& table, std::int32_t tableKind, std::uint32_t rowFlags) const
{
    if (!(rowFlags & rowHidden) && isHidden())
        return false;
    Vimu::Table::RowRef row(new Vimu::Table::Row{
        Vimu::Variant(tableKind), Vimu::Variant(hash), Vimu::Variant(status),
        Vimu::Variant(Vimu::TimeStamp::fromTime_t(creationTime)), Vimu::Variant(user), Vimu::Variant(url),
        Vimu::Variant(fileName), Vimu::Variant(static_cast<long long>(fileSize)),
        Vimu::Variant(static_cast<long long>(fileOfs()))});
    table.push_back(row);
    return true;
}

void TaskDef::setFile(const String& path, std::int64_t size)
{
    fileName = Vimu::Path(path).fileName(true);
    fileSize = size;
    touch(true);
}

void TaskDef::addSite(const SiteEntry& entry)
{
    for (SiteEntry& site : sites) {
        if (site.address == entry.address) {
            site.name << ", " << entry.name;
            return;
        }
    }
    sites.push_back(entry);
    touch(true);
}

void TaskDef::forgetCertificates()
{
    for (SiteEntry& site : sites)
        site.cert = String();
}

String TaskDef::shortName() const
{
    const String digits = hash.asStr(Vimu::Base16);
    String name = fileName.isEmpty() ? String("?") : fileName;
    name << "/" << digits.left(4) << ".." << digits.right(4);
    return name;
}

String TaskDef::longName() const
{
    String name(url);
    name << "/" << (fileName.isEmpty() ? String("?") : fileName);
    return name;
}

void TaskDef::writeRecord(TaskFileWriter& out) const
{
    out.putHash(hash);
    out.putText(user);
    out.putText(url);
    out << creationTime;
    out.putText(fileName);
    out << fileSize << status << static_cast<std::int32_t>(sites.size());
    for (const SiteEntry& site : sites) {
        out.putText(site.name);
        out.putText(site.address);
        out << site.attempts << site.lastTime;
        out.putError(site.lastError);
        out.putText(site.cert);
        out << site.skey;
    }
}

void TaskDef::readRecord(TaskFileReader& in, int version)
{
    hash = in.hash();
    user = in.text();
    url = in.text();
    in >> creationTime;
    fileName = in.text();
    std::int32_t count = 0;
    in >> fileSize >> status >> count;
    sites.clear();
    for (std::int32_t i = 0; i < count; ++i) {
        SiteEntry site;
        site.name = in.text();
        site.address = in.text();
        in >> site.attempts >> site.lastTime;
        site.lastError = in.error();
        if (version >= 2)
            site.cert = in.text();
        if (version >= 3)
            in >> site.skey;
        addSite(site);
    }
    if (status >= tsFirstCheck && status <= tsRestarting)
        status = tsReady;
    definitionStamp = progressStamp = Vimu::Timer::tick();
}

} // namespace Durnavel
