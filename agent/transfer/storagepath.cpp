#include "transfer/storagepath.h"

#include "platform/diskfiles.h"

#include <vimu/datetime.h>
#include <vimu/dirscan.h>
#include <vimu/error.h>
#include <vimu/file.h>
#include <vimu/log.h>
#include <vimu/strsplit.h>
#include <vimu/timer.h>

#include <algorithm>
#include <atomic>
#include <list>
#include <map>
#include <string>
#include <vector>

namespace Durnavel {

using Vimu::Char;
using Vimu::Error;
using Vimu::Path;
using Vimu::String;

namespace {

std::atomic<bool> gClearReadOnly{false};

std::string bytesOf(const String& text)
{
    if (text.isNull())
        return std::string();
    return std::string(reinterpret_cast<const char*>(text.constData()), static_cast<std::size_t>(text.size().bytes()));
}

String fromBytes(const std::string& bytes)
{
    return String::fromUtf8(bytes.data(), static_cast<int>(bytes.size()));
}

bool isForbidden(char c)
{
    switch (c) {
    case '\\':
    case '/':
    case '>':
    case '<':
    case '|':
    case ':':
    case '"':
    case '*':
    case '?':
    case '\0':
        return true;
    default:
        return false;
    }
}

// The text of `path` below `root`, without the separating slash; empty for the root.
String relativeTo(const Path& root, const Path& path)
{
    const std::string r = bytesOf(*root);
    const std::string p = bytesOf(*path);
    if (p.size() <= r.size())
        return String("");
    std::size_t from = r.size();
    if (!r.empty() && r.back() != '/' && p[from] == '/')
        ++from;
    return fromBytes(p.substr(from));
}

bool isUnder(const Path& root, const Path& path)
{
    const std::string r = bytesOf(*root);
    const std::string p = bytesOf(*path);
    if (p.compare(0, r.size(), r) != 0)
        return false;
    return p.size() == r.size() || r.back() == '/' || p[r.size()] == '/';
}

[[noreturn]] void refuseName(const String& name)
{
    throw Error(Error::codeInvalidArgument, "Storage name refused") << name;
}

} // namespace

String sanitizeFileName(const String& text)
{
    if (text.isNull())
        return text;
    std::string bytes = bytesOf(text);
    for (char& c : bytes)
        if (isForbidden(c))
            c = '_';
    return fromBytes(bytes);
}

namespace {

// Each $(key) of the template replaced by its value, in one pass: a value is text, never
// a template of its own, so a URL cannot name other keys or make the expansion loop. An
// unknown key reads as nothing; a "$(" without its ")" stays as it is.
std::string fillTemplate(const std::string& templ, const std::map<std::string, std::string>& values)
{
    std::string out;
    std::size_t at = 0;
    for (;;) {
        const std::size_t open = templ.find("$(", at);
        const std::size_t close = open == std::string::npos ? open : templ.find(')', open + 2);
        if (close == std::string::npos) {
            out.append(templ, at, std::string::npos);
            return out;
        }
        out.append(templ, at, open - at);
        const auto value = values.find(templ.substr(open + 2, close - open - 2));
        if (value != values.end())
            out += value->second;
        at = close + 1;
    }
}

} // namespace

String expandUrlTemplate(const String& url, const String& templ)
{
    std::map<std::string, std::string> values;
    int i = 0;
    for (const String& component : (*Path(url)).split(Char('/'), String::SkipEmptyParts)) {
        if (i >= 10)
            break;
        values["url[" + std::to_string(i++) + "]"] = bytesOf(component);
    }
    const Vimu::TimeStamp now = Vimu::TimeStamp::now();
    values["date"] = bytesOf(now.local().dateISOString());
    values["date_utc"] = bytesOf(now.utc().dateISOString());
    const String expanded = fromBytes(fillTemplate(bytesOf(templ), values));

    std::list<String> kept;
    for (const String& part : (*Path(expanded)).split(Char('/'), String::SkipEmptyParts))
        if (part != String(".") && part != String(".."))
            kept.push_back(part);
    String joined = String::join(kept, '/');
    if (joined.isNull())
        joined = String("");
    return Path::replaceSpecChars(joined, Char('_'));
}

String ensureDirTree(const Path& root, const String& relative)
{
    if (relative.isEmpty())
        return String("");
    checkStorageName(relative);
    Path current = root;
    for (const String& part : (*Path(relative)).split(Char('/'), String::SkipEmptyParts)) {
        const Path candidate = current / part;
        if (candidate.exists()) {
            current = candidate;
            continue;
        }
        if (current.isDir()) {
            Vimu::ScanDir listing(current);
            listing.scan(false, String(), nullptr, true, false);
            if (const Vimu::ScanDir* existing = listing.findChildDir(part)) {
                current = current / existing->name();
                continue;
            }
        }
        candidate.mkDirTree();
        clearReadOnly(candidate);
        current = candidate;
    }
    return relativeTo(root, current);
}

String makeTemplatedPath(const String& sourceName, const Path& root, const String& url, bool useThumbnailTemplate,
                         const String& templ)
{
    const String fileName = sanitizeFileName(Path(sourceName).fileName(true));
    const String folder = ensureDirTree(root, expandUrlTemplate(url, useThumbnailTemplate ? String(defaultThumbnailTemplate) : templ));
    // The folder, its parent and its grandparent, as far as they lie in the storage root.
    Path level = folder.isEmpty() ? root : root / folder;
    for (int i = 0; i < 3 && ~level && isUnder(root, level); ++i, level = level.parentDir())
        clearReadOnly(level);
    if (folder.isEmpty())
        return fileName;
    String result(folder);
    result << "/" << fileName;
    return result;
}

Path resolveStoragePath(const Path& root, const String& name)
{
    const Path path = (*Path(name)).startsWith(String("/")) ? Path(name) : root / name;
    path.mkDirTree();
    clearReadOnly(path);
    return path;
}

Path makeStoragePath(const Path& root, const String& name)
{
    const Path first = storagePathUnder(root, name);
    if (!first.exists() && !first.isSymLink())
        return first;
    const Path given(name);
    const String base = sanitizeFileName(given.fileName(false));
    const String ext = given.fileExt();
    const Path folder = given.parentDir();
    for (int n = 0; n < 100000; ++n) {
        String candidate(base);
        candidate << ".rev" << String::number(n, "%02d");
        if (!ext.isNull())
            candidate << "." << ext;
        const Path path = ~folder ? root / *folder / candidate : root / candidate;
        if (!path.exists() && !path.isSymLink())
            return path;
    }
    throw Error(Error::codeOutOfRange, "No free revision name for") << name;
}

Path makeTempFilePath(const Path& dir, const String& name, const tcrypt::Hash& hash)
{
    String file = sanitizeFileName(Path(name).fileName(true));
    file << "." << hash.asStr(Vimu::Base32);
    return dir / file;
}

tcrypt::Hash hashFile(const Path& path, const Vimu::SyncEvent* stop, HashedBytes* bytes)
{
    static constexpr std::size_t chunk = 131072;
    Disk::SequentialFile file(path);
    std::vector<char> buffer(chunk);
    tcrypt::GostHash engine;
    std::int64_t total = 0;
    for (;;) {
        // Whole chunks until the end, so that only the last one can end the digest.
        const std::size_t filled = file.read(buffer.data(), chunk);
        total += static_cast<std::int64_t>(filled);
        if (filled % 32 == 0)
            engine.go(buffer.data(), filled / 32);
        else
            engine.finish(buffer.data(), filled, nullptr);
        if (stop && stop->wait(Vimu::Timer(0.0)))
            throw Vimu::errInterrupted();
        if (filled < chunk)
            break;
    }
    if (bytes) {
        bytes->sizeAtOpen = file.size();
        bytes->read = total;
    }
    return tcrypt::Hash(engine);
}

void checkStorageName(const String& name)
{
    if (name.isEmpty())
        refuseName(name);
    const std::string bytes = bytesOf(name);
    if (bytes.find('\0') != std::string::npos)
        refuseName(name);
    // Backslashes are separators to the path value, so the check sees what the join sees.
    const String normal = *Path(name);
    if (normal.isEmpty() || normal.startsWith(String("/")))
        refuseName(name);
    for (const String& part : normal.split(Char('/')))
        if (part == String(".") || part == String(".."))
            refuseName(name);
}

Path storagePathUnder(const Path& root, const String& name)
{
    checkStorageName(name);
    const Path path = root / name;
    if (!isUnder(root, path))
        refuseName(name);
    return path;
}

void clearReadOnly(const Path& path)
{
    if (!gClearReadOnly.load(std::memory_order_relaxed))
        return;
    try {
        path.setReadOnly(false);
    } catch (const Error&) {
        // A file we may not change keeps its permissions; nothing depends on it.
    }
}

void setClearReadOnlySwitch(bool on) { gClearReadOnly.store(on, std::memory_order_relaxed); }

bool clearReadOnlySwitch() { return gClearReadOnly.load(std::memory_order_relaxed); }

namespace {

void removeOldFiles(const Vimu::ScanDir& node, std::int64_t threshold, int& count)
{
    for (const Vimu::ScanFile& file : node.files) {
        if (std::max(file.ftAccess(), file.ftWrite()) >= threshold)
            continue;
        const Path full = file.fullName(node);
        try {
            clearReadOnly(full);
            full.delFile();
            Vimu::printDebug(1, *full, String("File has been removed"));
            ++count;
        } catch (const Error& e) {
            Vimu::printWarning(*full, e, String("While removing exiled"));
        }
    }
    for (const Vimu::ScanDir& child : node.subDirs())
        removeOldFiles(child, threshold, count);
}

} // namespace

int removeExiled(const Path& dir, double ageSeconds)
{
    const double ticks = std::clamp(ageSeconds, 0.0, 1e9) * static_cast<double>(Vimu::File::ftimeTicksPerSec);
    const std::int64_t threshold = static_cast<std::int64_t>(Vimu::File::ftimeNow(true)) - static_cast<std::int64_t>(ticks);
    int count = 0;
    try {
        Vimu::ScanDir tree(dir);
        // Links are neither listed nor entered: nothing outside the folder is removed.
        tree.scan(true, String(), nullptr, true, false);
        removeOldFiles(tree, threshold, count);
    } catch (const Error& e) {
        Vimu::printError(e, String("removeExiled"));
    }
    return count;
}

bool appendReceivedBlock(Vimu::AioFile& file, const void* data, std::uint32_t length, tcrypt::Hash& hash,
                         std::int64_t& expectedOffset)
{
    if (length == 0)
        return true;
    if (file.size() != expectedOffset)
        throw Error(Error::codeDefault, "Offset in data packet miss with current file pointer") << *file.name();
    Vimu::AioRWReq request(file, 0);
    request.beginWrite(expectedOffset, length, data);
    hash.go(data, length);
    std::uint64_t written = 0;
    request.getResult(written);
    if (written < length)
        throw Error::lastSysErr("Write file failed") << *file.name();
    expectedOffset += length;
    return length % 32 == 0;
}

} // namespace Durnavel
