// The queries of the control connections (pc_query): each answers with one pc_queryResult,
// the check-exists query of a small file with a second one that carries the file.

#include "catalog/catalog.h"
#include "config/durnaconfig.h"
#include "endpoints/acceptor.h"
#include "endpoints/srvcontrol.h"
#include "platform/diskfiles.h"
#include "transfer/hub.h"
#include "transfer/sitestatistics.h"
#include "transfer/xman.h"
#include "transfer/storagepath.h"

#include <vimu/datetime.h>
#include <vimu/error.h>
#include <vimu/log.h>

#include <vector>

namespace Durnavel {

using Vimu::Error;
using Vimu::Path;
using Vimu::String;

namespace {

tcrypt::Hash readHash(Vimu::NetReceiver& in) { return tcrypt::Hash::fromBin(in.zGetData(32)); }

void putZeros(RecordPacket& out, int count)
{
    static const char zeros[64] = {};
    out.zPutData(zeros, count);
}

} // namespace

Error LocalControl::queryResolve(const QueryHead& head, Vimu::NetReceiver& in, RecordPacket& out)
{
    std::uint32_t options = 0;
    in >> options;
    in.zGetData(12);
    const tcrypt::Hash hash = readHash(in);

    String text("");
    // Not found: the zero time stamp of the base library.
    Vimu::TimeStamp time = Vimu::TimeStamp::fromMilleniumSec(0);
    std::uint32_t status = 2;
    if ((options & 1) && zCatalog.allowDuplicates()) {
        const DBCatalog::Entries entries = zCatalog.resolveMultiDownloadFile(hash);
        for (const DBCatalog::Entry& entry : entries) {
            if (entries.size() > 1)
                text << ";";
            text << *zCatalog.composePath(entry.path, true);
            time = entry.mtm;
        }
        status = entries.empty() ? 2 : 0;
    } else {
        const DBCatalog::Entry entry = zCatalog.resolveSingleDownloadFile(hash);
        if (entry.uid != 0) {
            text = *zCatalog.composePath(entry.path, true);
            time = entry.mtm;
            status = 0;
        }
    }
    putResultHead(out, head, 0);
    putZeros(out, 16);
    out << status << static_cast<std::int64_t>(time.asTime_t());
    out.putStr(text, true);
    return Error();
}

Error RemoteControl::queryCheckExist(const QueryHead& head, Vimu::NetReceiver& in, RecordPacket& out)
{
    std::uint32_t options = 0;
    in >> options;
    in.zGetData(12);
    const tcrypt::Hash hash = readHash(in);

    const DBCatalog::Entry entry = zCatalog.resolveSingleDownloadFile(hash);
    const bool duplicatesMode = (options & 2) && zCatalog.allowDuplicates();
    const bool exists = entry.uid != 0;
    Path file;
    bool instant = false;
    if (exists) {
        file = storagePathUnder(zCatalog.root(), entry.path);
        instant = (options & 1) && file.fileSize() < static_cast<std::int64_t>(acceptor().instantFileSize());
    }
    Vimu::printDebug(6, String("queryCheckExist: Hash <%1>. status: %2, %3. instant %4. RELATIVE <%5>")
                            .a(hash.asStr(Vimu::Base16))
                            .a(String(exists ? "exists" : "NOT FOUND"))
                            .a(String(duplicatesMode ? "allow duplicates" : ""))
                            .a(instant)
                            .a(entry.path));
    putResultHead(out, head, 0);
    out << static_cast<std::uint32_t>(instant) << static_cast<std::int64_t>(entry.size) << std::uint16_t(0)
        << static_cast<std::uint8_t>(acceptor().conf().maxStreamDownload.xGet() & 0xFF)
        << static_cast<std::uint8_t>(acceptor().conf().maxStreamUpload.xGet() & 0xFF)
        << static_cast<std::uint8_t>(exists && !duplicatesMode ? 1 : 0);
    if (!instant)
        return Error();

    sendPacket(out);
    out.reset();
    out << std::uint32_t(pc_queryResult);
    try {
        // Read without following a link: the catalog's own file, nothing it points to.
        Disk::SequentialFile reader(file);
        std::vector<char> bytes(static_cast<std::size_t>(reader.size()));
        const std::size_t count = reader.read(bytes.data(), bytes.size());
        putResultHead(out, head, 0, qk_instantFile);
        putZeros(out, 8);
        writeStartReply(out, &hash, file.getTimeWrite(), static_cast<std::int64_t>(count), file, entry.unid);
        out << static_cast<std::uint32_t>(count);
        out.zPutData(bytes.data(), static_cast<int>(count));
    } catch (const Error& e) {
        out.reset();
        out << std::uint32_t(pc_queryResult);
        putResultHead(out, head, static_cast<std::uint32_t>(e.code()), qk_instantFile);
        out.putStr(e.msg(), true);
    }
    return Error();
}

Error LocalControl::queryStat(const QueryHead& head, Vimu::NetReceiver& in, RecordPacket& out)
{
    std::uint64_t options = 0;
    in >> options;
    const double age = this->age();
    if (age > 3 && age < 120)
        dumpHistory(String("SUSPICIOS LocalControl::queryStat!"), false);
    Vimu::printDebug(5, String("Query: Client %1, type 'Stat'").a(peerText()));
    String text;
    if (options & 1) {
        text = *zCatalog.netMap();
    } else {
        zCatalog.statusText(text);
        if (XMan* manager = acceptor().downMan())
            logSiteStatistics(manager->statistics(), text);
    }
    putResultHead(out, head, 0);
    putZeros(out, 8);
    out.putStr(text, false);
    return Error();
}

Error LocalControl::queryDelete(const QueryHead& head, Vimu::NetReceiver& in, RecordPacket& out)
{
    const void* protectedHash = in.zGetData(32);
    std::uint32_t check = 0;
    in >> check;
    in.zGetData(12);
    putResultHead(out, head, 0);
    putZeros(out, 8);
    Vimu::printDebug(6, String("Query: Client %1, type 'Delete'").a(peerText()));
    return zCatalog.deleteWithEncryptedHash(protectedHash, check);
}

Error LocalControl::querySetLimit(const QueryHead& head, Vimu::NetReceiver& in, RecordPacket& out)
{
    const tcrypt::Hash digest = readHash(in);
    std::uint32_t unid = 0;
    std::int64_t limit = 0;
    in >> unid >> limit;
    in.zGetData(12);
    Vimu::printDebug(6, String("Query: Client %1, type 'SetLimit'").a(peerText()));
    if (limit != 0) {
        const Error set = zCatalog.setQuotaWithPasswordHash(static_cast<std::int32_t>(unid), limit, digest);
        if (set.code() != 0)
            return set;
    }
    const std::int64_t current = zCatalog.universeQuota(static_cast<std::int32_t>(unid));
    putResultHead(out, head, 0);
    out << unid << current;
    putZeros(out, 8);
    return Error();
}

Error SrvControl::queryUniverseSize(const QueryHead& head, Vimu::NetReceiver& in, RecordPacket& out)
{
    std::uint64_t options = 0;
    in >> options;
    const String site = in.str();
    const String cert = (options & 1) ? in.str() : String();
    // Another site's usage is asked through the hub; its answer comes back as a message.
    if (!site.isEmpty()) {
        Hub* hub = acceptor().hub();
        if (!hub)
            return errQueryNotSupported();
        hub->postGetUniverseSize(connID(), site, static_cast<std::int32_t>(head.unid),
                                 static_cast<std::int32_t>(head.requestId), cert);
        return Error();
    }
    std::int64_t count = 0;
    std::int64_t size = 0;
    std::int64_t quota = -1;
    zCatalog.universeInfo(static_cast<std::int32_t>(head.unid), count, size, quota);
    putResultHead(out, head, 0);
    out << count << size << quota;
    putZeros(out, 32);
    return Error();
}

Error LocalControl::queryClientConf(const QueryHead& head, Vimu::NetReceiver& in, RecordPacket& out)
{
    in.zGetData(8);
    Vimu::printDebug(6, String("Query: Client %1, type 'ClientConf'").a(peerText()));
    putResultHead(out, head, 0);
    putZeros(out, 8);
    out.putStr(acceptor().clientConfText(), false);
    return Error();
}

} // namespace Durnavel
