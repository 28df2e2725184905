// Vimu::ScanDir and Vimu::ScanFile: folder trees in memory, their measures, disk
// operations and comparison.
#include <vimu/dirscan.h>

#include <vimu/error.h>
#include <vimu/log.h>
#include <vimu/outlog.h>

#include "platform/dirlist.h"
#include "text/strutil_p.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <unordered_map>

namespace Vimu {

namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// The callback is asked once per this many entries of a folder.
constexpr std::size_t kEntriesPerBreakCheck = 128;

bool askBreak(ScanBreakCallback callback, void* user) { return callback && callback(user); }

// A file name as text; false for bytes that are not UTF-8, which no Path could name again.
bool nameText(const std::string& bytes, String& out)
{
    try {
        out = String(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    } catch (const Error&) {
        return false;
    }
    return out.size().bytes() == static_cast<int>(bytes.size());
}

// Names in the order of the Windows listing (letters compared in one case), two names
// that differ only in case kept apart by their bytes.
bool nameBefore(const String& a, const String& b)
{
    const int caseless = a.compare(b, false);
    return caseless != 0 ? caseless < 0 : a.compare(b, true) < 0;
}

// Two files of one folder may differ only in letter case here, so the exact name wins
// over a caseless one.
template <typename List, typename NameOf>
std::size_t findName(const List& list, const String& name, NameOf nameOf)
{
    for (const bool caseSensitive : {true, false}) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (nameOf(list[i]).compare(name, caseSensitive) == 0)
                return i;
        }
    }
    return kNone;
}

// The names of one side of a comparison, looked up as findName does (exact name first,
// then caseless) without a pass over the whole list for every name of the other side.
class NameIndex {
public:
    template <typename List, typename NameOf>
    NameIndex(const List& list, NameOf nameOf)
    {
        for (std::size_t i = 0; i < list.size(); ++i) {
            const String& name = nameOf(list[i]);
            zExact[Internal::toStdString(name)].push_back(i);
            // Caseless comparison folds each character with Char::lower, as asLower does.
            zFolded[Internal::toStdString(name.asLower())].push_back(i);
        }
    }

    // The first (or with lastFirst the last) index of that name that `taken` refuses.
    template <typename Taken>
    std::size_t find(const String& name, bool lastFirst, Taken taken) const
    {
        const std::size_t exact = pick(zExact, Internal::toStdString(name), lastFirst, taken);
        return exact != kNone ? exact : pick(zFolded, Internal::toStdString(name.asLower()), lastFirst, taken);
    }

private:
    using Map = std::unordered_map<std::string, std::vector<std::size_t>>;

    template <typename Taken>
    static std::size_t pick(const Map& map, const std::string& key, bool lastFirst, Taken taken)
    {
        const auto found = map.find(key);
        if (found == map.end())
            return kNone;
        const std::vector<std::size_t>& at = found->second;
        for (std::size_t k = 0; k < at.size(); ++k) {
            const std::size_t i = lastFirst ? at[at.size() - 1 - k] : at[k];
            if (!taken(i))
                return i;
        }
        return kNone;
    }

    Map zExact;
    Map zFolded;
};

// Drops the marked entries, keeping the order of the rest.
void dropMarked(std::vector<ScanFile>& files, const std::vector<char>& marked)
{
    std::size_t keep = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!marked[i]) {
            if (keep != i)
                files[keep] = std::move(files[i]);
            ++keep;
        }
    }
    files.resize(keep);
}

const String& childName(const ScanDir* dir) { return dir->name(); }
const String& fileName(const ScanFile& file) { return file.name(); }

} // namespace

// ---- ScanFile ----

Path ScanFile::fullName(const ScanDir& folder) const { return folder.fullPath() / zName; }

Path ScanFile::relativeName(const ScanDir& folder) const { return folder.relativeName() / zName; }

String ScanFile::formatSize() const { return OutLog::formatFileSize(zSize); }

String ScanFile::formatWriteTime(TimeFormat form) const
{
    return TimeStamp::fromFTime(zFtWrite, true).local().asString(form);
}

String ScanFile::formatAccessTime(TimeFormat form) const
{
    return TimeStamp::fromFTime(zFtAccess, true).local().asString(form);
}

// ---- Nodes ----

ScanDir::ScanDir(const Path& folder) : zName(*folder), zParent(nullptr) {}

ScanDir::ScanDir(const Path& folder, bool recursive, const String& mask) : ScanDir(folder)
{
    scan(recursive, mask, nullptr, false, true, nullptr);
}

ScanDir::ScanDir(ScanDir* parent, const Path& parentPath, const String& name, const ScanParams& params)
    : zName(name), zParent(parent)
{
    if (!params.recursive)
        return;
    try {
        zList(parentPath / name, params);
    } catch (...) {
        // No destructor runs for a constructor that throws: the children made so far go here.
        zClear();
        throw;
    }
}

ScanDir::~ScanDir() { zClear(); }

void ScanDir::zClear()
{
    files.clear();
    for (ScanDir* child : zSubDirs)
        delete child;
    zSubDirs.clear();
}

void ScanDir::zDropChild(ScanDir* child)
{
    const auto at = std::find(zSubDirs.begin(), zSubDirs.end(), child);
    if (at != zSubDirs.end()) {
        zSubDirs.erase(at);
        delete child;
    }
}

Path ScanDir::fullPath() const
{
    if (!zParent)
        return Path(zName);
    return zParent->fullPath() / zName;
}

Path ScanDir::relativeName() const
{
    if (!zParent)
        return Path::root();
    return zParent->relativeName() / zName;
}

Path ScanDir::root() const
{
    const ScanDir* node = this;
    while (node->zParent)
        node = node->zParent;
    return Path(node->zName);
}

std::size_t ScanDir::zFindChild(const String& name) const { return findName(zSubDirs, name, childName); }

std::size_t ScanDir::zFindFile(const String& name) const { return findName(files, name, fileName); }

const ScanDir* ScanDir::findChildDir(const String& name) const
{
    const std::size_t at = zFindChild(name);
    return at == kNone ? nullptr : zSubDirs[at];
}

ScanDir* ScanDir::findChildDir(const String& name)
{
    const std::size_t at = zFindChild(name);
    return at == kNone ? nullptr : zSubDirs[at];
}

const ScanFile* ScanDir::findChildFile(const String& name) const
{
    const std::size_t at = zFindFile(name);
    return at == kNone ? nullptr : &files[at];
}

ScanFile* ScanDir::findChildFile(const String& name)
{
    const std::size_t at = zFindFile(name);
    return at == kNone ? nullptr : &files[at];
}

// ---- Scanning ----

void ScanDir::scan(bool recursive, const String& mask, ScanBreakCallback callback, bool ignoreErrors,
                   bool followLinks, void* user)
{
    String useMask = mask;
    if (useMask.isEmpty() || useMask == String(LatinConst(1, "*")) || useMask == String(LatinConst(3, "*.*")))
        useMask = String();
    zClear();
    const ScanParams params(callback, user, followLinks, ignoreErrors, recursive, useMask);
    const Path path = fullPath();
    try {
        zList(path, params);
    } catch (Error& error) {
        error << *path;
        throw;
    }
}

void ScanDir::zList(const Path& path, const ScanParams& params)
{
    zFlags = 0;
    // Both stay outside the folder's own handling below: an interruption asked here winds
    // the scan down folder by folder even when errors are ignored.
    if (askBreak(params.callback, params.userData))
        throw errInterrupted();
    if (!path)
        throw errObjectIsClosed("scan dir is empty");

    bool inChild = false;
    try {
        Platform::DirListing listing;
        if (const int code = Platform::listDir(path->utf8(), listing))
            throw Error::lastSysErr(String(), code);
        for (const ScanDir* up = zParent; up; up = up->zParent) {
            if (up->zInode == listing.inode && up->zDevice == listing.device && (up->zInode || up->zDevice))
                throw Error::lastSysErr(String(), ELOOP);
        }
        zDevice = listing.device;
        zInode = listing.inode;

        struct Named {
            String name;
            const Platform::DirEntry* entry;
        };
        std::vector<Named> entries;
        entries.reserve(listing.entries.size());
        for (const Platform::DirEntry& entry : listing.entries) {
            Named item{String(), &entry};
            if (!nameText(entry.name, item.name)) {
                printWarning(String("ScanDir"), String("a name that is not UTF-8 is left out in ") + *path);
                continue;
            }
            entries.push_back(std::move(item));
        }
        std::sort(entries.begin(), entries.end(),
                  [](const Named& a, const Named& b) { return nameBefore(a.name, b.name); });

        std::size_t seen = 0;
        for (const Named& item : entries) {
            const Platform::DirEntry& entry = *item.entry;
            if (entry.isDir) {
                if (params.followLinks || !(entry.attributes & ScanFile::AttrReparsePoint)) {
                    inChild = true;
                    std::unique_ptr<ScanDir> child(new ScanDir(this, path, item.name, params));
                    inChild = false;
                    zSubDirs.push_back(child.get());
                    child.release();
                }
            } else if (params.mask.isNull() || Path::isWildcardMatch(item.name, params.mask)) {
                files.push_back(ScanFile(static_cast<std::int64_t>(entry.accessTime),
                                         static_cast<std::int64_t>(entry.writeTime), entry.size, entry.attributes,
                                         item.name));
            }
            if (++seen % kEntriesPerBreakCheck == 0 && askBreak(params.callback, params.userData))
                throw errInterrupted();
        }
    } catch (Error& error) {
        if (inChild)
            zFlags |= FlagChildrenError;
        if (zFlags == 0) {
            zFlags = FlagError;
            if (!params.ignoreErrors) {
                error << *path;
                throw;
            }
        } else if (!params.ignoreErrors) {
            throw;
        }
        // Kept in the flags for the caller; the scan goes on with the next folder.
        printDebug(1, String("ScanDir"), error.formatMsg(*path));
    }
}

// ---- Measures ----

ScanDir::Stat ScanDir::stat() const
{
    Stat result;
    zStat(result);
    return result;
}

void ScanDir::zStat(Stat& stat) const
{
    for (const ScanDir* child : zSubDirs)
        child->zStat(stat);
    stat.fileCount += static_cast<std::int64_t>(files.size());
    stat.dirCount += static_cast<std::int64_t>(zSubDirs.size());
    if (hasError())
        ++stat.errorCount;
    std::int64_t local = 0;
    for (const ScanFile& file : files)
        local += file.size();
    // The node asked is visited last, so this ends as the size of its own files.
    stat.localSize = local;
    stat.totalSize += local;
}

// ---- Disk operations ----

void ScanDir::copy(const Path& destination, bool recursive, ScanBreakCallback callback, void* user) const
{
    destination.mkDir(true);
    if (askBreak(callback, user))
        throw errInterrupted();
    const Path source = fullPath();
    for (const ScanFile& file : files) {
        (source / file.name()).copyFile(destination / file.name(), true, callback, user);
        if (askBreak(callback, user))
            throw errInterrupted();
    }
    if (!recursive)
        return;
    for (const ScanDir* child : zSubDirs)
        child->copy(destination / child->zName, true, nullptr, nullptr);
}

void ScanDir::move(const Path& destination, ScanBreakCallback callback, void* user)
{
    const Path source = fullPath();
    try {
        source.move(destination);
    } catch (const Error& whole) {
        // Typically another file system: rename(2) cannot carry the folder there.
        printDebug(1, String("ScanDir::move"), whole.formatMsg(String("moving piece by piece")));
        destination.mkDir(true);
        if (askBreak(callback, user))
            throw errInterrupted();
        for (ScanDir* child : zSubDirs)
            child->move(destination / child->zName, nullptr, nullptr);
        for (const ScanFile& file : files) {
            if (askBreak(callback, user))
                throw errInterrupted();
            const Path from = source / file.name();
            const Path to = destination / file.name();
            try {
                from.move(to);
            } catch (const Error& single) {
                printDebug(1, String("ScanDir::move"), single.formatMsg(String("copying instead")));
                from.copyFile(to, true);
                from.delFile();
            }
        }
        source.delDir();
    }
    if (!zParent)
        zName = *destination;
}

void ScanDir::remove(bool force, ScanBreakCallback callback, void* user)
{
    if (askBreak(callback, user))
        throw errInterrupted();
    const Path folder = fullPath();
    while (!files.empty()) {
        const Path file = folder / files.back().name();
        if (file.isSymLink()) {
            // Only the link goes; its target (and the target's permissions) stay as they are.
        } else if (force) {
            try {
                if (file.exists())
                    file.setReadOnly(false);
            } catch (const Error& error) {
                // The delete below says whether it mattered.
                printDebug(1, String("ScanDir::remove"), error.formatMsg(*file));
            }
        } else if (file.isFile() && file.isReadOnly()) {
            // Windows refuses to delete a read-only file; `force` is how callers say they
            // mean it, so the same file is refused here too.
            throw Error::lastSysErr(*file, EACCES);
        }
        file.delFile();
        files.pop_back();
        if (askBreak(callback, user))
            throw errInterrupted();
    }
    while (!zSubDirs.empty()) {
        ScanDir* child = zSubDirs.back();
        const Path childPath = child->fullPath();
        // A followed folder link lists the content of another folder: removing the tree
        // removes the link, never what it points to.
        if (childPath.isSymLink())
            childPath.delFile();
        else
            child->remove(force, nullptr, nullptr);
        zSubDirs.pop_back();
        delete child;
    }
    folder.delDir();
}

// ---- Comparison ----

bool ScanDir::xorDirs(ScanDir& other, unsigned flags, ScanCompareCallback callback, void* user)
{
    ScanDir& a = *this;
    ScanDir& b = other;
    auto report = [&](bool equal, ScanDir* parentA, ScanDir* dirA, ScanFile* fileA, ScanDir* parentB, ScanDir* dirB,
                      ScanFile* fileB) {
        return !callback || callback(user, equal, parentA, dirA, fileA, parentB, dirB, fileB);
    };

    for (ScanFile& file : a.files)
        file.zCmpFlag = 0;
    for (ScanFile& file : b.files)
        file.zCmpFlag = 0;

    // Folders: pairs by name, then the ones of one side only.
    std::vector<std::pair<ScanDir*, ScanDir*>> pairs;
    std::vector<char> pairedA(a.zSubDirs.size(), 0);
    std::vector<char> pairedB(b.zSubDirs.size(), 0);
    const NameIndex childrenB(b.zSubDirs, childName);
    for (std::size_t i = 0; i < a.zSubDirs.size(); ++i) {
        const std::size_t j =
            childrenB.find(a.zSubDirs[i]->zName, false, [&](std::size_t k) { return pairedB[k] != 0; });
        if (j == kNone)
            continue;
        pairedA[i] = pairedB[j] = 1;
        pairs.emplace_back(a.zSubDirs[i], b.zSubDirs[j]);
    }
    for (std::size_t i = 0; i < a.zSubDirs.size(); ++i) {
        if (!pairedA[i] && !report(false, &a, a.zSubDirs[i], nullptr, &b, nullptr, nullptr))
            return false;
    }
    for (std::size_t j = 0; j < b.zSubDirs.size(); ++j) {
        if (!pairedB[j] && !report(false, &a, nullptr, nullptr, &b, b.zSubDirs[j], nullptr))
            return false;
    }
    // Last pair first; pairs hold the nodes themselves, so dropping one from its list
    // leaves the others in place.
    for (std::size_t k = pairs.size(); k-- > 0;) {
        ScanDir* childA = pairs[k].first;
        ScanDir* childB = pairs[k].second;
        const bool wasEmptyA = childA->isEmpty();
        const bool wasEmptyB = childB->isEmpty();
        if (!report(true, &a, childA, nullptr, &b, childB, nullptr))
            return false;
        if (wasEmptyA && wasEmptyB) {
            a.zDropChild(childA);
            b.zDropChild(childB);
            continue;
        }
        if (!childA->xorDirs(*childB, flags, callback, user))
            return false;
        if (!wasEmptyA && childA->isEmpty())
            a.zDropChild(childA);
        if (!wasEmptyB && childB->isEmpty())
            b.zDropChild(childB);
    }

    // Files: pairs by name, last to first on both sides. Equal pairs leave both lists;
    // they are marked during the pass and dropped together after it, also when the
    // callback stops the comparison.
    const NameIndex filesB(b.files, fileName);
    std::vector<char> dropA(a.files.size(), 0);
    std::vector<char> dropB(b.files.size(), 0);
    bool goOn = true;
    for (std::size_t ia = a.files.size(); goOn && ia-- > 0;) {
        ScanFile& fileA = a.files[ia];
        const std::size_t ib = filesB.find(fileA.zName, true, [&](std::size_t k) {
            return (b.files[k].zCmpFlag & ScanFile::Matched) != 0;
        });
        if (ib == kNone)
            continue;
        ScanFile& fileB = b.files[ib];
        fileA.zCmpFlag |= ScanFile::Matched;
        fileB.zCmpFlag |= ScanFile::Matched;
        const bool sameTime = fileA.zFtWrite == fileB.zFtWrite;
        const bool sameSize = fileA.zSize == fileB.zSize;
        if (sameTime) {
            fileA.zCmpFlag |= ScanFile::SameTime;
            fileB.zCmpFlag |= ScanFile::SameTime;
        } else {
            (fileA.zFtWrite > fileB.zFtWrite ? fileA : fileB).zCmpFlag |= ScanFile::Newer;
        }
        if (sameSize) {
            fileA.zCmpFlag |= ScanFile::SameSize;
            fileB.zCmpFlag |= ScanFile::SameSize;
        }
        const bool equal = !((flags & CompareTime) && !sameTime) && !((flags & CompareSize) && !sameSize);
        goOn = report(equal, a.zParent, &a, &fileA, b.zParent, &b, &fileB);
        if (equal)
            dropA[ia] = dropB[ib] = 1;
    }
    dropMarked(a.files, dropA);
    dropMarked(b.files, dropB);
    if (!goOn)
        return false;
    for (ScanFile& file : a.files) {
        if (!(file.zCmpFlag & ScanFile::Matched) && !report(false, a.zParent, &a, &file, b.zParent, &b, nullptr))
            return false;
    }
    for (ScanFile& file : b.files) {
        if (!(file.zCmpFlag & ScanFile::Matched) && !report(false, a.zParent, &a, nullptr, b.zParent, &b, &file))
            return false;
    }
    return true;
}

} // namespace Vimu
