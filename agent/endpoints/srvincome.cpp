#include "endpoints/srvincome.h"

#include "catalog/catalog.h"
#include "config/durnaconfig.h"
#include "endpoints/acceptor.h"
#include "endpoints/uploadentries.h"
#include "transfer/storagepath.h"

#include <vimu/datetime.h>
#include <vimu/error.h>
#include <vimu/file.h>
#include <vimu/log.h>

#include <algorithm>
#include <cstring>
#include <random>

namespace Durnavel {

using Vimu::Error;
using Vimu::Path;
using Vimu::String;

namespace {

constexpr int headSize = 112;
// The largest segment a multi-stream sender may ask the agent to hold.
constexpr std::int32_t maxUploadSegment = 16 << 20;

template <typename T> T at(const void* head, int offset)
{
    T value;
    std::memcpy(&value, static_cast<const char*>(head) + offset, sizeof value);
    return value;
}

// Names that come from a peer: relative, no "." or ".." component, no hidden folder.
void checkIncomingName(const String& name)
{
    if (Catalog::hasHiddenComponent(name))
        throw Error(Error::codeDefault, "File name located in hidden sub-dir") << name;
    checkStorageName(name);
}

std::uint32_t freshRandom()
{
    thread_local std::mt19937 engine{std::random_device{}()};
    return engine();
}

} // namespace

// ---- SrvIncomeAbstract ----

SrvIncomeAbstract::SrvIncomeAbstract(Acceptor& acceptor, const Vimu::NetParams::Connection& params,
                                     bool fromLocalPort, KindTag tag)
    : AgentConnection(acceptor, params, fromLocalPort, tag),
      zCatalog(acceptor.catalog()),
      zInactivity(acceptor.conf().dropInactiveIncomeTime.xGet()),
      zEntryLock(acceptor.uploadEntries().lock())
{
}

SrvIncomeAbstract::~SrvIncomeAbstract()
{
    try {
        zFile.reset();
    } catch (const Error& e) {
        Vimu::printWarning(zPeerText, e, String("closing the received file"));
    }
    // Not finished: the entry keeps its temporary file and confirmed size for whoever
    // brings the same file next.
    if (zEntry)
        acceptor().uploadEntries().release(zEntry, false);
    zReleaseTransfer(0);
}

void SrvIncomeAbstract::zRegisterTransfer(const tcrypt::Hash& hash, bool thumbnail)
{
    // The connections of one multi-stream upload share the entry's stream key.
    std::int32_t key = 0;
    if (zEntry) {
        Vimu::RecuLocker hold(zEntryLock);
        key = zEntry->streamKey;
    }
    zTransferId = key != 0 ? key : connID();
    acceptor().ioTable().addIO(zTransferId, IOTable::TaskKey{hash, zOrigin, zUrl}, zCatalogName, zDeclaredSize,
                               zPeerText, false, !isImport() && !thumbnail);
}

void SrvIncomeAbstract::zReleaseTransfer(std::int32_t endCode) noexcept
{
    if (zTransferId < 0)
        return;
    const std::int32_t id = zTransferId;
    zTransferId = -1;
    try {
        acceptor().ioTable().releaseIO(id, endCode);
    } catch (const Error& e) {
        Vimu::printWarning(zPeerText, e, String("IOTable::releaseIO"));
    }
}

void SrvIncomeAbstract::checkVersion(int protocolVersion, int minorVersion)
{
    if (zStage != stageNew)
        throw errProtocolStageOrder();
    if (protocolVersion != PROTO_TRANSFER_VERSION)
        throw errProtocolMismatch(PROTO_TRANSFER_VERSION, protocolVersion);
    zStage = stageWaitingFile;
    zMinorVersion = static_cast<std::uint32_t>(minorVersion) > 32u ? 32u : static_cast<std::uint32_t>(minorVersion);
}

void SrvIncomeAbstract::onTick()
{
    AgentConnection::onTick();
    if (zInactivity.expired()) {
        Vimu::printDebug(1, zPeerText,
                         String("Income transfer terminated due to long inactive time (%1 sec) : %2")
                             .a(zInactivity.elapsedSec(), ".6g")
                             .a(zUrl));
        suicide();
    }
    if (isImport() && zEntry) {
        bool concurrent = false;
        {
            Vimu::RecuLocker hold(zEntryLock);
            concurrent = zEntry->concurrentRequest;
        }
        if (concurrent) {
            Vimu::printDebug(1, zPeerText, String("Export terminated due to concurrent session request"));
            suicide();
        }
    }
}

void SrvIncomeAbstract::onError(Spot spot, const Error& error)
{
    String text = String("income::onError peer:%1 %2 : ").a(peerText()).a(spotName(spot));
    text << error.formatMsg();
    Vimu::printDebug(3, text);
}

void SrvIncomeAbstract::onDisconnect(bool)
{
    Vimu::printDebug(4, peerText(), String("(-) incomingTransfer unplugged"));
    // Gone for good: the object goes too and gives its upload entry back at once.
    dropSoon();
}

void SrvIncomeAbstract::onRecv(Vimu::NetReceiver& in)
{
    zInactivity.mark();
    std::uint32_t type = 0;
    try {
        while (in.remainSize() > 0) {
            in >> type;
            if (zStage == stageNew) {
                if (type != pc_hello)
                    throw Vimu::errNetProtocolViolated();
                recvHello(in);
                continue;
            }
            switch (type) {
            case pc_fileIncome:
                fileIncome(in);
                break;
            case pc_fileEnd:
                in.zGetData(32);
                if (zMinorVersion != 4)
                    finishFile();
                break;
            case pc_data:
                recvData12(in, false);
                break;
            case pc_data2:
                recvData12(in, true);
                break;
            case pc_data3:
                recvData3(in);
                break;
            case pc_hello:
                recvHello(in);
                break;
            default:
                throw Vimu::errNetProtocolViolated(
                    String("SrvIncomeAbstract: Unknown packet. id=%1. size=%2").a(type).a(in.remainSize()));
            }
        }
    } catch (const Error& e) {
        if (e.code() != 0) {
            sendError(e, false);
            Error logged(e);
            logged << "SrvIncomeAbstract::onRecv. Last Packet type: " << type;
            Vimu::printDebug(0, peerText(), logged.formatMsg());
        } else {
            Vimu::printDebug(3, peerText(), e.formatMsg());
        }
        suicide();
    }
}

void SrvIncomeAbstract::fileIncome(Vimu::NetReceiver& in)
{
    if (zStage != stageWaitingFile)
        throw errProtocolStageOrder();
    const void* head = in.zGetData(headSize);
    zDeclaredSize = at<std::int64_t>(head, 0);
    // File times count from 1601 in 100 ns steps: a peer's time outside year 1601 to 9999
    // has no file time.
    const std::int64_t seconds = at<std::int64_t>(head, 8);
    if (seconds < -11644473600LL || seconds > 253402300799LL)
        throw Error(Error::codeInvalidArgument, "File time out of range") << String::number(static_cast<long long>(seconds));
    zFileTime = static_cast<std::int64_t>(Vimu::File::toFTime(seconds));
    const std::uint32_t flags = at<std::uint32_t>(head, 48);
    zUnid = at<std::int32_t>(head, 52);
    if (!isImport()) {
        zUnid = acceptor().resolveUnid(zUnid, false);
        zCatalog.checkQuota(zUnid);
    }
    if (zUnid < 0)
        throw Error(Error::codeInvalidArgument, "UNID must be positive number");
    const String path = in.str();
    zUrl = in.str();
    zOrigin = in.str();

    String name = zCatalog.netRelativePath(path);
    if (name.isEmpty()) {
        bool local = false;
        try {
            local = peerAddress().isLocal();
        } catch (const Error&) {
        }
        if (local)
            name = zCatalog.relativePath(path);
    }
    if (name.isEmpty()) {
        name = makeTemplatedPath(path, zCatalog.root(), zUrl, (flags & 1) != 0, zCatalog.incomeUrlFormat());
    } else {
        checkIncomingName(name);
        // The peer's time has whole seconds, the scan's record fractions of one.
        const DBCatalog::Entries known = zCatalog.store().catalogEntriesByFileSecond(
            name, Vimu::TimeStamp::fromFTime(zFileTime), zDeclaredSize);
        if (!known.empty()) {
            Vimu::printDebug(3, String("fileIncome: %1. File found in catalog: '%2'").a(zPeerText).a(name));
            sendFileStored(known.front().hash, *zCatalog.composePath(name, true));
            zStage = stageDone;
            return;
        }
        Vimu::printDebug(3, String("fileIncome: %1. File is absent in catalog: '%2'").a(zPeerText).a(name));
    }
    checkIncomingName(name);
    zCatalogName = name;

    const tcrypt::Hash state = prepareFile(path, head, zPeerText);
    zRegisterTransfer(tcrypt::Hash::fromBin(static_cast<const char*>(head) + 16), (flags & 1) != 0);
    const std::int64_t start = zFile ? zFile->size() : 0;
    if (zMinorVersion == 2 || zMinorVersion == 3) {
        RecordPacket out;
        const char zeros[20] = {};
        out << std::uint32_t(pc_startReply) << start << static_cast<std::int32_t>(zMinorVersion == 3 ? 1 : 0);
        out.zPutData(state.words, 32);
        out.zPutData(zeros, sizeof zeros);
        sendPacket(out);
    }
    if (zMinorVersion == 4) {
        considerHydraSegments();
        setTickTimer(0.1);
    }
    Vimu::printDebug(3, String("fileIncome: %1. Begin receiving file. Size=%2, Start=%3, Tmp=%4, Catalog=%5")
                            .a(zPeerText)
                            .a(static_cast<long long>(zDeclaredSize))
                            .a(static_cast<long long>(start))
                            .a(zFile ? *zFile->name() : String(""))
                            .a(zCatalogName));
    zStage = stageReceiving;
}

tcrypt::Hash SrvIncomeAbstract::prepareFile(const String& path, const void* head, const String&)
{
    const tcrypt::Hash declared = tcrypt::Hash::fromBin(static_cast<const char*>(head) + 16);
    if (!zCatalog.allowDuplicates() && zCatalog.hashExists(declared))
        throw Error(0, "File already exists in catalog");
    const std::int32_t key = zMinorVersion == 4 ? at<std::int32_t>(head, 60) : 0;
    UploadEntry* entry = acceptor().uploadEntries().acquire(declared, key);
    if (!entry)
        throw Error(Error::codeObjectIsOpened,
                    String("Someone else already performs uploading this file. Hash: %1").a(declared.asStr(Vimu::Base16)));
    zEntry = entry;

    Vimu::RecuLocker hold(zEntryLock);
    if (!entry->tempPath)
        entry->tempPath = makeTempFilePath(zCatalog.incomingFolder(), path, declared);
    if (!entry->destPath) {
        entry->destPath = makeStoragePath(zCatalog.root(), zCatalogName);
        zCatalogName = zCatalog.relativePath(*entry->destPath);
    }
    entry->fileTime = zFileTime;
    zRunningHash = &entry->hashState;
    zFile = std::make_shared<Vimu::AioFile>(entry->tempPath, true, false);
    zFile->create(false);
    const std::int64_t size = zFile->size();
    if (size < entry->confirmedSize) {
        entry->confirmedSize = 0;
        Vimu::printDebug(1, String("UploadServer: File write cache lost. Reset Upload : '%1'").a(*entry->tempPath));
    }
    if (entry->confirmedSize == 0)
        entry->savedHash = tcrypt::Hash::null();
    if (size != entry->confirmedSize) {
        zFile->resize(entry->confirmedSize);
        Vimu::printDebug(2, String("UploadServer: Truncate file to last remembered size %1 bytes: '%2'")
                                .a(static_cast<long long>(entry->confirmedSize))
                                .a(*entry->tempPath));
    }
    entry->hashState = entry->savedHash;
    if (zMinorVersion == 4 && !entry->segments) {
        // The sender chooses the segment size and the stream count; what they let it hold
        // in memory here is bounded.
        const std::int32_t segment = at<std::int32_t>(head, 56);
        const int streams = at<std::uint8_t>(head, 111);
        if (segment <= 0 || segment % 32 != 0 || segment > maxUploadSegment)
            throw Vimu::errNetProtocolViolated(String("Invalid segment size %1").a(segment));
        if (streams < 1 || streams > 64)
            throw Vimu::errNetProtocolViolated(String("Invalid stream count %1").a(streams));
        const int ahead = std::max(acceptor().conf().hydraUploadAhead.xGet(), 1);
        entry->segments =
            std::make_shared<HydraSegTable>(segment, streams * ahead, entry->confirmedSize, zDeclaredSize);
    }
    return entry->savedHash;
}

void SrvIncomeAbstract::recvData12(Vimu::NetReceiver& in, bool withHash)
{
    if (zStage != stageReceiving && zStage != stageAllReceived)
        throw errProtocolStageOrder();
    if (!zFile || !zFile->isOpen())
        throw Vimu::errObjectIsClosed(String("recvData12() : !zFile || !zFile->isOpen()") << zCatalogName);
    tcrypt::Hash blockHash;
    if (withHash)
        blockHash = tcrypt::Hash::fromBin(in.zGetData(32));
    std::int64_t offset = 0;
    std::uint32_t length = 0;
    in >> offset >> length;
    const void* data = in.zGetData(static_cast<int>(length));
    appendBlock(data, length, offset, blockHash);
}

void SrvIncomeAbstract::appendBlock(const void* data, std::uint32_t length, std::int64_t offset,
                                    const tcrypt::Hash& blockHash)
{
    // Nothing beyond the declared size reaches the disk.
    if (zDeclaredSize >= 0 && offset + static_cast<std::int64_t>(length) > zDeclaredSize)
        throw Error(Error::codeDefault, "Transmitted File size greater than declared") << *zFile->name();
    Vimu::RecuLocker hold(zEntryLock);
    const bool aligned = appendReceivedBlock(*zFile, data, length, *zRunningHash, offset);
    if (!aligned && zStage != stageReceiving)
        throw Vimu::errNetProtocolViolated("Evaluate Hash failed. Reason: Data padding violated");
    if (offset == zDeclaredSize)
        zStage = stageAllReceived;
    if (!zEntry)
        return;
    if (!blockHash.isNull() && blockHash != *zRunningHash)
        throw Error(Error::codeDefault, "Checksum incorrect. Transfer is aborted.");
    zEntry->savedHash = *zRunningHash;
    zEntry->confirmedSize = zFile->size();
    if (zTransferId >= 0)
        acceptor().ioTable().setProgress(zTransferId, zEntry->confirmedSize);
}

void SrvIncomeAbstract::closeEntry()
{
    if (!zEntry)
        return;
    UploadEntry* entry = zEntry;
    zEntry = nullptr;
    bool matches = true;
    {
        Vimu::RecuLocker hold(zEntryLock);
        // Uploads are compared whatever their version; an import of version 3 declares a
        // random id in place of the hash.
        matches = (isImport() && zMinorVersion == 3) || entry->savedHash == entry->contentHash;
    }
    acceptor().uploadEntries().release(entry, true);
    zReleaseTransfer(matches ? 1 : 0);
    if (!matches)
        throw Error(Error::codeDefault, "Calculated file hash mismatches with declared. Upload dropped");
}

void SrvIncomeAbstract::finishFile()
{
    if (zStage != stageReceiving && zStage != stageAllReceived)
        throw errProtocolStageOrder();
    const tcrypt::Hash hash = *zRunningHash;
    Path destination;
    {
        Vimu::RecuLocker hold(zEntryLock);
        destination = zEntry ? zEntry->destPath : makeStoragePath(zCatalog.root(), zCatalogName);
    }
    closeEntry();
    zStage = stageDone;
    const Path temp = zFile->name();
    const std::int64_t size = zFile->size();
    Vimu::printDebug(2, String("fileIncome: %1. end receiving file. Size=%2, Tmp=%3, Catalog=%4, Dest=%5")
                            .a(zPeerText)
                            .a(static_cast<long long>(size))
                            .a(*temp)
                            .a(zCatalogName)
                            .a(zCatalog.relativePath(*destination)));
    // An upload whose size was not declared is bounded by the quota only here.
    if (!isImport())
        zCatalog.checkQuota(zUnid, size);
    zFile->close();
    zFile.reset();
    // The catalog files no content under the null digest: refused here, before the file
    // takes a place in the storage that nothing would ever list.
    if (hash.isNull()) {
        temp.delFile();
        throw Vimu::errLogicAlgorithm("Won't insert NULL hash");
    }
    temp.setTime(0, static_cast<std::uint64_t>(zFileTime));
    // Placed under a free name: another writer may have taken the chosen one meanwhile.
    const Path stored = zCatalog.placeFile(temp, zCatalog.relativePath(*destination), false);
    clearReadOnly(stored);
    const String storedName = zCatalog.relativePath(*stored);
    DBCatalog::Entry entry;
    entry.hash = hash;
    entry.path = storedName;
    entry.mtm = Vimu::TimeStamp::fromFTime(zFileTime);
    entry.ctm = Vimu::TimeStamp::now();
    entry.size = size;
    entry.unid = zUnid;
    zCatalog.scanInsertNewFile(entry);
    sendFileStored(hash, *zCatalog.composePath(storedName, true));
    zCatalog.noteIncomingFile(hash, stored);
}

void SrvIncomeAbstract::sendFileStored(const tcrypt::Hash& hash, const String& path)
{
    RecordPacket out;
    const char zeros[32] = {};
    out << std::uint32_t(pc_fileStored);
    out.zPutData(hash.words, 32);
    out.zPutData(zeros, sizeof zeros);
    out.putStr(path, true);
    sendPacket(out);
}

// ---- ImportIncome ----

ImportIncome::ImportIncome(Acceptor& acceptor, const Vimu::NetParams::Connection& params, bool fromLocalPort,
                           int protocolVersion, int minorVersion)
    : SrvIncomeAbstract(acceptor, params, fromLocalPort, tagImportIncome)
{
    if (!fromLocalPort)
        throw Vimu::errNetProtocolViolated("Import connections to Foreign Port are prohibited");
    checkVersion(protocolVersion, minorVersion);
}

ImportIncome::~ImportIncome()
{
    if (zMinorVersion != 2 || !zFile)
        return;
    try {
        const Path name = zFile->name();
        if (zFile->isOpen())
            zFile->close();
        zFile.reset();
        name.delFile();
        // Said once it is true: whoever reads the log may look for the file next.
        Vimu::printDebug(2, String("ImportIncome: Unfinished file removed : '%1'").a(*name));
    } catch (const Error& e) {
        Vimu::printWarning(e, String("ImportIncome"));
    }
}

void ImportIncome::onConnect(bool)
{
    zPeerText = peerText();
    Vimu::printDebug(3, String("(+) importer plugged, id: ") << String::number(connID()));
}

void ImportIncome::recvHello(Vimu::NetReceiver&)
{
    Error error = errProtocolStageOrder();
    error << "UploadServer::ImportIncome";
    throw error;
}

void ImportIncome::recvData3(Vimu::NetReceiver&) { throw Vimu::errNotSupported("ImportIncome::recvData3"); }

void ImportIncome::considerHydraSegments() { throw Vimu::errNotSupported("ImportIncome::considerHydraSegments"); }

tcrypt::Hash ImportIncome::prepareFile(const String& path, const void* head, const String& peer)
{
    if (zMinorVersion == 3)
        return SrvIncomeAbstract::prepareFile(path, head, peer);
    if (zMinorVersion != 2)
        throw Vimu::errNotSupported("ImportIncome::prepareFile");
    zOwnHash = tcrypt::Hash::null();
    zRunningHash = &zOwnHash;
    const String fileName = sanitizeFileName(Path(path).fileName(true));
    Path temp;
    do {
        String name(fileName);
        name << "." << String::number(freshRandom()) << zCatalog.tempFileExt();
        temp = zCatalog.incomingFolder() / name;
    } while (temp.exists() || temp.isSymLink());
    zFile = std::make_shared<Vimu::AioFile>(temp, true, false);
    zFile->create(true);
    return tcrypt::Hash::null();
}

} // namespace Durnavel
