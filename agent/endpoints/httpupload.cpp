#include "endpoints/httpupload.h"

#include "catalog/catalog.h"
#include "platform/diskfiles.h"
#include "transfer/storagepath.h"

#include <vimu/datetime.h>
#include <vimu/error.h>
#include <vimu/log.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>

namespace Durnavel {

using Vimu::Error;
using Vimu::Path;
using Vimu::String;

namespace {

// A part head longer than this is not a form a browser sends.
constexpr std::size_t maxPartHead = 16384;

std::string plain(const String& text) { return text.isNull() ? std::string() : std::string(text.utf8()); }

String fromPlain(const std::string& text) { return String::fromUtf8(text.data(), static_cast<int>(text.size())); }

std::string trim(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string lowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char ch) { return std::tolower(ch); });
    return text;
}

std::string unquoted(const std::string& text)
{
    if (!text.empty() && text.front() == '"')
        return text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string();
    return text;
}

// Failures of a part that are not HTTP answers already become 400.
[[noreturn]] void rethrowAsHttp(const Error& error)
{
    if (error.code() >= 400 && error.code() <= 550)
        throw error;
    Vimu::printDebug(1, String("Override error to HTTP 400. Originally was: ") << String::number(error.code()));
    throw Error(400, error.msg());
}

} // namespace

String uploadComponent(const String& name)
{
    std::string text = plain(name);
    const std::size_t slash = text.find_last_of("/\\");
    if (slash != std::string::npos)
        text = text.substr(slash + 1);
    const String cleaned = sanitizeFileName(fromPlain(text));
    const std::string result = plain(cleaned);
    if (result.empty() || result == "." || result == ".." ||
        std::any_of(result.begin(), result.end(), [](unsigned char ch) { return ch < 0x20 || ch == 0x7F; }))
        return String("");
    return cleaned;
}

// ---- MultipartReader ----

MultipartReader::MultipartReader(const String& delimiter) : zDelimiter(plain(delimiter)) {}

MultipartReader::~MultipartReader() = default;

void MultipartReader::feed(const char* data, std::size_t length, bool last)
{
    zPending.append(data, length);
    std::size_t pos = 0;
    if (!zStarted) {
        if (zPending.size() < zDelimiter.size() + 2 && !last)
            return;
        if (zPending.compare(0, zDelimiter.size(), zDelimiter) != 0) {
            Vimu::printDebug(1, String("Can't parse multi-part data"));
            throw Error(400, "Can't parse multi-part data");
        }
        zStarted = true;
        zClosed = zPending.compare(zDelimiter.size(), 2, "--") == 0;
        zInPart = !zClosed;
        pos = zDelimiter.size() + 2;
    }
    const std::string line = "\r\n" + zDelimiter;
    while (!zClosed) {
        const std::size_t at = zPending.find(line, pos);
        if (at == std::string::npos)
            break;
        // The two bytes after the delimiter tell a part from the end of the form.
        if (at + line.size() + 2 > zPending.size() && !last)
            break;
        zPartBytes(zPending.data() + pos, at - pos);
        zEndPart();
        zClosed = zPending.compare(at + line.size(), 2, "--") == 0;
        zInPart = !zClosed;
        pos = std::min(at + line.size() + 2, zPending.size());
    }
    if (zClosed) {
        zPending.clear();
        return;
    }
    // A delimiter line may begin in the bytes kept back.
    const std::size_t keep = last ? 0 : std::min(zPending.size() - pos, line.size() + 2);
    const std::size_t end = zPending.size() - keep;
    if (end > pos)
        zPartBytes(zPending.data() + pos, end - pos);
    zPending.erase(0, std::max(end, pos));
    if (last)
        zEndPart();
}

void MultipartReader::zPartBytes(const char* data, std::size_t length)
{
    if (!zInPart || length == 0)
        return;
    if (!zHeadDone) {
        zHeadBytes.append(data, length);
        std::size_t headEnd = std::string::npos;
        if (zHeadBytes.compare(0, 2, "\r\n") == 0)
            headEnd = 2;
        else if (const std::size_t at = zHeadBytes.find("\r\n\r\n"); at != std::string::npos)
            headEnd = at + 4;
        if (headEnd == std::string::npos) {
            if (zHeadBytes.size() > maxPartHead)
                throw Error(400, "Can't parse multi-part data");
            return;
        }
        zHeadDone = true;
        const std::string rest = zHeadBytes.substr(headEnd);
        zHead(zHeadBytes.substr(0, headEnd));
        zHeadBytes.clear();
        if (zFileOpen && !rest.empty())
            writePart(rest.data(), rest.size());
        return;
    }
    if (zFileOpen)
        writePart(data, length);
}

void MultipartReader::zHead(const std::string& head)
{
    std::map<std::string, std::string> fields;
    std::size_t pos = 0;
    while (pos < head.size()) {
        std::size_t end = head.find("\r\n", pos);
        if (end == std::string::npos)
            end = head.size();
        const std::string text = head.substr(pos, end - pos);
        pos = end + 2;
        const std::size_t colon = text.find(':');
        if (colon == std::string::npos)
            continue;
        fields.emplace(lowerCase(trim(text.substr(0, colon))), trim(text.substr(colon + 1)));
    }
    if (lowerCase(fields["content-type"]).rfind("multipart", 0) == 0)
        throw Error(501, "multipart inside multipart is not supported");
    std::string fileName;
    std::string fieldName;
    const std::string& disposition = fields["content-disposition"];
    std::size_t start = 0;
    while (start <= disposition.size()) {
        std::size_t end = disposition.find(';', start);
        if (end == std::string::npos)
            end = disposition.size();
        const std::string piece = disposition.substr(start, end - start);
        start = end + 1;
        const std::size_t equals = piece.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string key = trim(piece.substr(0, equals));
        const std::string value = trim(piece.substr(equals + 1));
        if (key == "filename")
            fileName = unquoted(value);
        else if (key == "name")
            fieldName = unquoted(value);
    }
    if (fileName.empty())
        return;
    String field;
    String file;
    try {
        field = fromPlain(fieldName);
        file = fromPlain(fileName);
    } catch (const Error& e) {
        throw Error(400, "Part name is not UTF-8") << e.msg();
    }
    openPart(field, file);
    zFileOpen = true;
}

void MultipartReader::zEndPart()
{
    if (zFileOpen)
        closePart();
    zFileOpen = false;
    zHeadDone = false;
    zHeadBytes.clear();
}

// ---- HttpUpload ----

HttpUpload::HttpUpload(Catalog& catalog, std::int64_t limit, std::int32_t unid)
    : zCatalog(catalog), zLimit(limit), zUnid(unid)
{
}

HttpUpload::~HttpUpload() = default;

void HttpUpload::count(std::size_t length)
{
    zReceived += static_cast<std::int64_t>(length);
    if (zLimit > 0 && zReceived > zLimit) {
        Vimu::printDebug(1, String("Upload size limit breached"));
        throw Error(400, "Upload size limit breached");
    }
}

void HttpUpload::checkQuota()
{
    if (zUnid == 0)
        return;
    try {
        zCatalog.checkQuota(zUnid, zReceived);
    } catch (const Error& e) {
        Vimu::printDebug(1, e.formatMsg());
        throw Error(507, "Insufficient Storage");
    }
}

// ---- HttpUploadPost ----

HttpUploadPost::HttpUploadPost(Catalog& catalog, std::int64_t limit, std::int32_t unid, const Path& folder,
                               const String& delimiter)
    : HttpUpload(catalog, limit, unid), MultipartReader(delimiter), zFolder(folder)
{
}

void HttpUploadPost::onData(const char* data, std::size_t length, bool last)
{
    count(length);
    feed(data, length, last);
    if (last)
        checkQuota();
}

void HttpUploadPost::openPart(const String& fieldName, const String& fileName)
{
    try {
        const String name = uploadComponent(fileName);
        if (name.isEmpty())
            throw Error(400, "Bad file name");
        String prefix;
        if (!fieldName.isEmpty()) {
            prefix = uploadComponent(fieldName);
            if (prefix.isEmpty())
                throw Error(400, "Bad field name");
        } else {
            prefix = Vimu::TimeStamp::now().local().asString(Vimu::FileStamp);
        }
        String component(prefix);
        component << "." << name;
        const Path target = zFolder / component;
        zFolder.mkDirTree();
        try {
            Disk::createExclusive(target, 0644);
        } catch (const Error& e) {
            if (e.code() == 183)
                throw Error(403, "Will not modify existing file") << *target;
            throw Error(404, e.msg()) << *target;
        }
        zFile.open(target, Vimu::File::omWrite);
        zReplyLines.push_back(component);
    } catch (const Error& e) {
        rethrowAsHttp(e);
    }
}

void HttpUploadPost::writePart(const char* data, std::size_t length)
{
    if (zFile.write(data, static_cast<unsigned>(length)) != length)
        throw Error::lastSysErr(String("Write file failed"));
}

void HttpUploadPost::closePart() { zFile.close(); }

// ---- HttpUploadPut ----

HttpUploadPut::HttpUploadPut(Catalog& catalog, std::int64_t limit, std::int32_t unid, const String& name)
    : HttpUpload(catalog, limit, unid)
{
    String file = uploadComponent(name);
    if (file.isEmpty())
        throw Error(400, "Bad file name");
    zDestination = makeTemplatedPath(file, catalog.root(), name, false, catalog.incomeUrlFormat());
    checkStorageName(zDestination);
    // The first free name in the incoming folder, created here and now: nothing else may
    // have it, not even a link planted there.
    const std::string whole = plain(file);
    const std::size_t dot = whole.rfind('.');
    const std::string base = dot == std::string::npos ? whole : whole.substr(0, dot);
    const std::string ext = dot == std::string::npos ? std::string() : whole.substr(dot + 1);
    for (int n = -1;; ++n) {
        String candidate = file;
        if (n >= 0) {
            char revision[16];
            std::snprintf(revision, sizeof revision, "%02d", n);
            candidate = fromPlain(base + ".rev" + revision + (ext.empty() ? std::string() : "." + ext));
        }
        const Path temp = catalog.incomingFolder() / candidate;
        try {
            Disk::createExclusive(temp, 0600);
            zTemporary = temp;
            break;
        } catch (const Error& e) {
            if (e.code() != 183 || n >= 999)
                throw;
        }
    }
    zFile.open(zTemporary, Vimu::File::omWrite);
}

void HttpUploadPut::onData(const char* data, std::size_t length, bool last)
{
    count(length);
    zPending.append(data, length);
    const std::size_t take = last ? zPending.size() : zPending.size() / 32 * 32;
    if (take > 0) {
        zHash.go(zPending.data(), take);
        if (zFile.write(zPending.data(), static_cast<unsigned>(take)) != take)
            throw Error::lastSysErr(String("Write file failed"));
        zPending.erase(0, take);
    }
    if (!last)
        return;
    zFile.close();
    try {
        checkQuota();
        zStored = zCatalog.ingestReceivedFile(zTemporary, zDestination, zHash, unid(), false);
    } catch (...) {
        if (zTemporary.exists())
            zTemporary.delFile();
        throw;
    }
    zCatalog.noteIncomingFile(zHash, zStored);
    zReplyLines.push_back(zHash.asStr(Vimu::Base64Alt));
}

} // namespace Durnavel
