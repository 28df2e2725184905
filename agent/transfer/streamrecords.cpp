#include "transfer/streamrecords.h"

#include "transfer/records.h"

#include <vimu/error.h>

#include <cstring>

namespace Durnavel {

using Vimu::String;

namespace {

template <typename T> T at(const char* head, int offset)
{
    T value;
    std::memcpy(&value, head + offset, sizeof value);
    return value;
}

void putZeros(Vimu::NetSendBuffer& out, int count)
{
    static const char zeros[64] = {};
    out.zPutData(zeros, count);
}

} // namespace

void putDownloadRequest(Vimu::NetSendBuffer& out, const DownloadRequestRecord& request, const String& url,
                        const String& user)
{
    out << static_cast<std::uint32_t>(pc_downloadRequest);
    out.zPutData(request.hash.words, 32);
    out << request.offset << static_cast<std::uint32_t>(request.temporary ? 1 : 0);
    out.zPutData(request.digest.words, 32);
    out << request.groupId;
    putZeros(out, 24);
    out.putStr(url, true);
    out.putStr(user, true);
}

DownloadRequestRecord readDownloadRequest(Vimu::BufOut<1024>& in, String* url, String* user)
{
    const char* head = in.zGetData(downloadRequestSize);
    DownloadRequestRecord request;
    request.hash = tcrypt::Hash::fromBin(head);
    request.offset = at<std::int64_t>(head, 32);
    request.temporary = at<std::uint32_t>(head, 40) != 0;
    request.digest = tcrypt::Hash::fromBin(head + 44);
    request.groupId = at<std::uint32_t>(head, 76);
    const String u = in.str();
    const String n = in.str();
    if (url)
        *url = u;
    if (user)
        *user = n;
    return request;
}

StartReply readStartReply(Vimu::BufOut<1024>& in)
{
    const char* head = in.zGetData(startReplySize);
    StartReply reply;
    reply.size = at<std::int64_t>(head, 0);
    reply.time = at<std::int64_t>(head, 8);
    reply.unid = at<std::int32_t>(head, 52);
    reply.name = in.str();
    in.str();
    in.str();
    return reply;
}

std::int32_t uploadUniverseField(std::int32_t skey, std::int32_t unid) { return skey > 0 ? -skey : unid; }

void putUploadRequest(Vimu::NetSendBuffer& out, const UploadRequest& request, const String& path, const String& url,
                      const String& user)
{
    out << static_cast<std::uint32_t>(pc_uploadRequest) << request.size << request.time;
    out.zPutData(request.hash.words, 32);
    out << static_cast<std::uint32_t>(request.temporary ? 1 : 0) << request.unid << request.segmentSize
        << request.groupId;
    putZeros(out, 47);
    out << request.streams;
    out.putStr(path, true);
    out.putStr(url, true);
    out.putStr(user, true);
}

UploadRequest readUploadRequest(Vimu::BufOut<1024>& in, String* path, String* url, String* user)
{
    const char* head = in.zGetData(uploadRequestSize);
    UploadRequest request;
    request.size = at<std::int64_t>(head, 0);
    request.time = at<std::int64_t>(head, 8);
    request.hash = tcrypt::Hash::fromBin(head + 16);
    request.temporary = at<std::uint32_t>(head, 48) != 0;
    request.unid = at<std::int32_t>(head, 52);
    request.segmentSize = at<std::int32_t>(head, 56);
    request.groupId = at<std::uint32_t>(head, 60);
    request.streams = at<std::uint8_t>(head, 111);
    String texts[3];
    for (String& text : texts)
        text = in.str();
    if (path)
        *path = texts[0];
    if (url)
        *url = texts[1];
    if (user)
        *user = texts[2];
    return request;
}

void putUploadStart(Vimu::NetSendBuffer& out, const UploadStart& start)
{
    out << static_cast<std::uint32_t>(pc_startReply) << start.position
        << static_cast<std::uint32_t>(start.withDigest ? 1 : 0);
    out.zPutData(start.digest.words, 32);
    putZeros(out, 20);
}

UploadStart readUploadStart(Vimu::BufOut<1024>& in)
{
    const char* head = in.zGetData(uploadStartReplySize);
    UploadStart start;
    start.position = at<std::int64_t>(head, 0);
    start.withDigest = at<std::uint32_t>(head, 8) != 0;
    start.digest = tcrypt::Hash::fromBin(head + 12);
    return start;
}

void putUploadComplete(Vimu::NetSendBuffer& out, const tcrypt::Hash& hash, const String& storedPath)
{
    out << static_cast<std::uint32_t>(pc_uploadComplete);
    out.zPutData(hash.words, 32);
    putZeros(out, 32);
    out.putStr(storedPath, true);
}

tcrypt::Hash readUploadComplete(Vimu::BufOut<1024>& in, String* storedPath)
{
    const char* head = in.zGetData(uploadCompleteSize);
    const tcrypt::Hash hash = tcrypt::Hash::fromBin(head);
    const String path = in.str();
    if (storedPath)
        *storedPath = path;
    return hash;
}

void putDataEnd(Vimu::NetSendBuffer& out)
{
    out << static_cast<std::uint32_t>(pc_dataEnd);
    putZeros(out, 32);
}

void readDataEnd(Vimu::BufOut<1024>& in) { in.zGetData(32); }

void putData(Vimu::NetSendBuffer& out, const DataHead& head, const void* block)
{
    out << head.type;
    switch (head.type) {
    case pc_data:
        out << head.offset;
        break;
    case pc_data2:
        out.zPutData(head.digest.words, 32);
        out << head.offset;
        break;
    case pc_data3:
        out << head.offset << head.crc;
        putZeros(out, 32);
        break;
    default:
        throw Vimu::errLogicAlgorithm("putData: not a data record");
    }
    out << head.length;
    out.zPutData(block, static_cast<int>(head.length));
}

const char* readData(Vimu::BufOut<1024>& in, std::uint32_t type, DataHead& head)
{
    head.type = type;
    switch (type) {
    case pc_data:
        in >> head.offset;
        break;
    case pc_data2:
        head.digest = tcrypt::Hash::fromBin(in.zGetData(32));
        in >> head.offset;
        break;
    case pc_data3:
        in >> head.offset >> head.crc;
        in.zGetData(32);
        break;
    default:
        throw Vimu::errLogicAlgorithm("readData: not a data record");
    }
    in >> head.length;
    // A length the packet cannot hold is refused before anything is taken.
    if (head.length > static_cast<std::uint32_t>(in.remainSize()))
        throw Vimu::errNetProtocolViolated("Data record longer than its packet");
    return in.zGetData(static_cast<int>(head.length));
}

} // namespace Durnavel
