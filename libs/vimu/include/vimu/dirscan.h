// Vimu::ScanDir: a folder of the local disk read into memory as a tree, to be measured,
// searched, copied, moved, deleted or compared with another tree.
//
// Each node holds the files found directly in its folder (Vimu::ScanFile: name, size,
// times and attributes, all from the listing itself) and one child node per subfolder.
// Entries come in name order. A scan can be limited to a mask ("*.txt;*.md", matched as
// Path::isWildcardMatch does), stay at the top level, skip folder links, mark failing
// folders instead of stopping, and be interrupted from a callback.
//
//     Vimu::ScanDir tree(root, true, Vimu::String());       // whole tree, stops at errors
//     Vimu::ScanDir::Stat st = tree.stat();                 // st.totalSize, st.fileCount...
//
//     Vimu::ScanDir a(left, true, {}), b(right, true, {});
//     a.xorDirs(b, Vimu::ScanDir::CompareTime | Vimu::ScanDir::CompareSize, report, &ctx);
//     // a and b now hold only what differs between the two folders
//
// A scanned tree is a snapshot: copy, move and remove act on the disk as the tree was
// scanned and do not rescan. Symbolic links stand for folder junctions: a link to a folder
// is a child node (with AttrReparsePoint) entered only when links are followed, and never
// into a folder that is already on the way down (that child fails as an unreadable folder
// would, with "Too many levels of symbolic links").
//
// Failures are Vimu::Error values: system errors carry the Windows numbers (2 not found,
// 5 access denied), errInterrupted when the callback asked to stop.
#pragma once

#include <vimu/datetime.h>
#include <vimu/global.h>
#include <vimu/path.h>
#include <vimu/string.h>

#include <cstdint>
#include <vector>

namespace Vimu {

class ScanDir;
struct ScanFile;

// Asked now and then during long operations; true asks them to stop.
using ScanBreakCallback = bool (*)(void* user);

// Told of each difference (and each pair) that ScanDir::xorDirs finds; false stops it.
// For a folder event dirA and dirB are the folders concerned and parentA and parentB the
// folders holding them; for a file event dirA and dirB hold the files. The side an item is
// missing from gets null in its item slot.
using ScanCompareCallback = bool (*)(void* user, bool equal, ScanDir* parentA, ScanDir* dirA, ScanFile* fileA,
                                     ScanDir* parentB, ScanDir* dirB, ScanFile* fileB);

// The settings of one scan, handed down to every folder of it.
struct VIMU_EXPORT ScanParams {
    ScanParams(ScanBreakCallback callback, void* userData, bool followLinks, bool ignoreErrors, bool recursive,
               const String& mask)
        : callback(callback), userData(userData), followLinks(followLinks), ignoreErrors(ignoreErrors),
          recursive(recursive), mask(mask)
    {
    }

    ScanBreakCallback callback;
    void* userData;
    // False: folder links are neither listed nor entered.
    bool followLinks;
    // True: a folder that fails is marked and the scan goes on.
    bool ignoreErrors;
    bool recursive;
    // Null: every file.
    String mask;
};

// One file of a folder.
struct VIMU_EXPORT ScanFile {
    // Attribute bits as the Windows listing reports them; made up here from the mode
    // bits (read-only: no write permission for the owner), the name (hidden: a leading
    // dot) and the kind (a symbolic link is a reparse point). Normal stands alone.
    enum Attributes : std::uint32_t {
        AttrReadOnly = 0x1,
        AttrHidden = 0x2,
        AttrDirectory = 0x10,
        AttrNormal = 0x80,
        AttrReparsePoint = 0x400
    };
    // Marks written by ScanDir::xorDirs into cmpFlag.
    enum CompareMarks : std::uint32_t {
        // The other tree's file of this name has the same write time.
        SameTime = 1,
        // ... the same size.
        SameSize = 2,
        // The write times differ and this one is the later.
        Newer = 4,
        // The other tree holds a file of this name.
        Matched = 8
    };

    // Zero times and size, a null name, no attributes.
    ScanFile() = default;
    ScanFile(const ScanFile&) = default;
    ScanFile(ScanFile&&) noexcept = default;
    ScanFile& operator=(const ScanFile&) = default;
    ScanFile& operator=(ScanFile&&) noexcept = default;

    // Times are file times: 100 ns units since 1601-01-01 UTC.
    std::int64_t ftAccess() const noexcept { return zFtAccess; }
    std::int64_t ftWrite() const noexcept { return zFtWrite; }
    std::int64_t size() const noexcept { return zSize; }
    std::uint32_t attributes() const noexcept { return zAttributes; }
    // Without the folder.
    const String& name() const noexcept { return zName; }
    std::uint32_t cmpFlag() const noexcept { return zCmpFlag; }
    std::uint32_t& cmpFlag() noexcept { return zCmpFlag; }

    Path fullName(const Path& folder) const { return folder / zName; }
    Path fullName(const ScanDir& folder) const;
    // Below the scanned root: "/sub/name".
    Path relativeName(const ScanDir& folder) const;
    // "12.50 KB" and the like.
    String formatSize() const;
    // Local date and time, whole seconds.
    String formatWriteTime(TimeFormat form) const;
    String formatAccessTime(TimeFormat form) const;

private:
    friend class ScanDir;
    ScanFile(std::int64_t ftAccess, std::int64_t ftWrite, std::int64_t size, std::uint32_t attributes,
             const String& name)
        : zFtAccess(ftAccess), zFtWrite(ftWrite), zSize(size), zName(name), zAttributes(attributes)
    {
    }

    std::int64_t zFtAccess = 0;
    std::int64_t zFtWrite = 0;
    std::int64_t zSize = 0;
    String zName;
    std::uint32_t zAttributes = 0;
    std::uint32_t zCmpFlag = 0;
};

// One folder node; the root is named by the full path, every other node by its own name.
class VIMU_EXPORT ScanDir {
public:
    // Flags of xorDirs: what makes two files of the same name differ. Neither: nothing.
    enum CompareFlags : unsigned {
        CompareTime = 1,
        CompareSize = 2
    };

    // Sizes and counts of a subtree.
    struct Stat {
        // Bytes of the files directly in the folder asked.
        std::int64_t localSize = 0;
        std::int64_t totalSize = 0;
        std::int64_t fileCount = 0;
        // Subfolders, the folder asked not counted.
        std::int64_t dirCount = 0;
        // Folders, the one asked included, whose own listing failed.
        std::int64_t errorCount = 0;
    };

    // A view over the child nodes that yields nodes, not pointers.
    template <typename Node, typename It>
    class NodeRange {
    public:
        class iterator {
        public:
            using difference_type = std::ptrdiff_t;
            using value_type = ScanDir;
            iterator() = default;
            explicit iterator(It at) : zAt(at) {}
            Node& operator*() const { return **zAt; }
            Node* operator->() const { return *zAt; }
            iterator& operator++()
            {
                ++zAt;
                return *this;
            }
            iterator operator++(int)
            {
                iterator before = *this;
                ++zAt;
                return before;
            }
            bool operator==(const iterator& o) const { return zAt == o.zAt; }
            bool operator!=(const iterator& o) const { return zAt != o.zAt; }

        private:
            It zAt{};
        };

        NodeRange(It first, It last) : zFirst(first), zLast(last) {}
        iterator begin() const { return iterator(zFirst); }
        iterator end() const { return iterator(zLast); }
        std::size_t size() const { return static_cast<std::size_t>(zLast - zFirst); }
        bool empty() const { return zFirst == zLast; }
        Node& operator[](std::size_t i) const { return *zFirst[static_cast<std::ptrdiff_t>(i)]; }

    private:
        It zFirst;
        It zLast;
    };
    using SubDirs = NodeRange<ScanDir, std::vector<ScanDir*>::const_iterator>;
    using ConstSubDirs = NodeRange<const ScanDir, std::vector<ScanDir*>::const_iterator>;

    // A root node; nothing is read yet.
    explicit ScanDir(const Path& folder);
    // A root node scanned at once: links followed, errors not ignored, no callback.
    ScanDir(const Path& folder, bool recursive, const String& mask);
    ~ScanDir();
    ScanDir(const ScanDir&) = delete;
    ScanDir& operator=(const ScanDir&) = delete;

    // Replaces the node's content with a fresh listing. A mask of "*" or "*.*" is no mask.
    // Errors leave with the node's fullPath appended; files and folders read until then
    // stay.
    void scan(bool recursive, const String& mask, ScanBreakCallback callback = nullptr, bool ignoreErrors = false,
              bool followLinks = true, void* user = nullptr);

    const String& name() const noexcept { return zName; }
    ScanDir* parent() const noexcept { return zParent; }
    SubDirs subDirs() { return SubDirs(zSubDirs.cbegin(), zSubDirs.cend()); }
    ConstSubDirs subDirs() const { return ConstSubDirs(zSubDirs.cbegin(), zSubDirs.cend()); }
    // This folder's own listing failed.
    bool hasError() const noexcept { return (zFlags & FlagError) != 0; }
    // The listing of a subfolder failed and its error left it.
    bool hasChildrenError() const noexcept { return (zFlags & FlagChildrenError) != 0; }
    // Neither files nor subfolders.
    bool isEmpty() const noexcept { return files.empty() && zSubDirs.empty(); }

    Path fullPath() const;
    // Path::root() joined with each name below the root; "/" for the root.
    Path relativeName() const;
    // The root node's name.
    Path root() const;

    // The exact name first, then the first that equals it in either case; null for none.
    const ScanDir* findChildDir(const String& name) const;
    ScanDir* findChildDir(const String& name);
    const ScanFile* findChildFile(const String& name) const;
    ScanFile* findChildFile(const String& name);

    Stat stat() const;

    // Copies the files (and with recursive the subfolders) into `destination`, creating
    // its last level; existing files there are overwritten. The callback is asked between
    // files and passed on to each copy.
    void copy(const Path& destination, bool recursive, ScanBreakCallback callback = nullptr,
              void* user = nullptr) const;
    // Renames the folder; where that cannot be done (another file system) moves it piece
    // by piece. A root node then takes the destination as its name.
    void move(const Path& destination, ScanBreakCallback callback = nullptr, void* user = nullptr);
    // Deletes the listed files, subfolders and the folder itself; the node stays, empty.
    // Read-only files are refused (5) unless `force` makes them writable first.
    void remove(bool force, ScanBreakCallback callback = nullptr, void* user = nullptr);

    // Strips from both trees (this one is side A) everything the two have in common and
    // tells the callback (may be null) of every pair and difference; false when the
    // callback stopped it. `flags`: CompareFlags. Changes both trees.
    bool xorDirs(ScanDir& other, unsigned flags, ScanCompareCallback callback, void* user);

    // In listing (name) order.
    std::vector<ScanFile> files;

private:
    enum : int { FlagError = 1, FlagChildrenError = 2 };

    ScanDir(ScanDir* parent, const Path& parentPath, const String& name, const ScanParams& params);

    // Lists `path` into this node.
    void zList(const Path& path, const ScanParams& params);
    void zClear();
    void zStat(Stat& stat) const;
    void zDropChild(ScanDir* child);
    std::size_t zFindChild(const String& name) const;
    std::size_t zFindFile(const String& name) const;

    String zName;
    ScanDir* zParent;
    std::vector<ScanDir*> zSubDirs;
    int zFlags = 0;
    // The folder's identity once listed (device, inode), to keep links from looping.
    std::uint64_t zDevice = 0;
    std::uint64_t zInode = 0;
};

} // namespace Vimu
