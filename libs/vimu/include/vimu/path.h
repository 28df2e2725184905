// Vimu::Path: the file-system path value of the whole library.
//
// A Path is one String kept in a normal form: forward slashes ("\" becomes "/"), no white
// space around it, no trailing slash except after a drive ("D:/"). Nothing else is
// touched: "." and "..", doubled inner slashes and letter case stay until resolveAbsolute.
// Drive forms are plain text on this system (a relative path), kept so that paths written
// on other machines keep their shape.
//
//     Vimu::Path conf = Vimu::Path::userLocalConfigDir() / "local.conf";
//     conf.parentDir().mkDirTree();
//     if (conf.isFile()) ...
//     Vimu::Path("d/a.tar.gz").fileName(false);      // "a.tar"
//
// A Path may be null (the default) or empty; both mean "no path" to every query. Queries
// that answer yes or no never throw for a missing object; everything else throws a
// Vimu::Error, a system failure carrying the Windows number callers compare (2 not found,
// 5 access denied, 183 already exists) and, as a rule, the path in its text.
//
// The user's folders come from the environment: HOME (home), TMPDIR or /tmp (temporary),
// XDG_CONFIG_HOME or ~/.config joined with the program's name (configuration).
#pragma once

#include <vimu/char.h>
#include <vimu/global.h>
#include <vimu/string.h>

#include <cstdint>

namespace Vimu {

class VIMU_EXPORT Path {
public:
    // Asked from time to time during copyFile; true stops the copy.
    using CancelCallback = bool (*)(void* arg);

    // The null path.
    Path() = default;
    // Copies keep the text as it is (it is in normal form already).
    Path(const Path& other) = default;
    Path(Path&& other) noexcept = default;
    Path& operator=(const Path& other) = default;
    Path& operator=(Path&& other) noexcept = default;
    // Text in normal form.
    Path(const String& text);
    Path(const LatinConst& text);
    // 0-terminated UTF-8; a null pointer gives the null path.
    Path(const char* utf8);
    // 0-terminated wide text (UTF-32 here).
    Path(const wchar_t* text);

    const String& operator*() const noexcept { return zText; }
    const String* operator->() const noexcept { return &zText; }
    // True for a null or empty path.
    bool operator!() const noexcept { return zText.isEmpty(); }
    bool operator~() const noexcept { return !zText.isEmpty(); }

    Path lowCased() const;
    // The text with backslashes, for texts shown to Windows users or sent to their machines.
    String toWinSlashes() const;

    // ---- Composition ----

    // This path, one slash unless either side brings one or is empty, then the argument;
    // normalised.
    Path operator/(const String& name) const;
    Path operator/(const LatinConst& name) const { return *this / String(name); }
    Path operator/(const char* name) const { return *this / String(name); }
    Path operator/(const wchar_t* name) const { return *this / String::fromWChar_t(name); }
    Path operator/(const Path& name) const { return *this / name.zText; }
    // The same joining in place, not normalised; a null path takes the argument's text.
    Path& operator/=(const String& name);
    // The argument appended without a separator (a suffix such as ".tmp"); normalised.
    Path operator+(const String& suffix) const;
    // In place, not normalised.
    Path& operator+=(const String& suffix);

    // ---- Decomposition (a null or empty path gives null) ----

    // The text after the last slash; without the extension (from the last dot on) when
    // withExt is false.
    String fileName(bool withExt = true) const;
    // The text after the last dot of the file name; null when the name has no dot.
    String fileExt() const;
    // The text before the last slash; a null path when there is no slash.
    Path filePath() const;
    Path parentDir() const { return filePath(); }
    // Goes up one level in place.
    Path& operator--();
    Path operator--() const { return filePath(); }

    // ---- Questions to the file system ----

    // The object exists (a symbolic link counts when its target does).
    bool exists() const;
    bool isDir() const;
    // Exists and is not a folder.
    bool isFile() const;
    bool isSymLink() const;
    // No write permission for the owner, or a folder. A missing path throws its error (2).
    bool isReadOnly() const;
    // A file with an execute permission bit.
    bool isExecutable() const;
    // Bytes of a file; 0 for a folder.
    std::int64_t fileSize() const;
    // Access and modification times as file times (100 ns units since 1601-01-01 UTC,
    // Vimu::File::ftimeTicksPerSec); either pointer may be null.
    void getTime(std::uint64_t* access, std::uint64_t* write) const;
    std::uint64_t getTimeAccess() const;
    std::uint64_t getTimeWrite() const;
    // Bytes free to the calling user, and the total, on the volume holding the path.
    std::uint64_t spaceFree() const;
    std::uint64_t spaceTotal() const;
    // Both absolute forms are the same text; two null or empty paths are equal.
    static bool compareRealPath(const Path& a, const Path& b);
    // `pattern` may list several patterns separated by ";"; "*" and "?" as usual, letters
    // match in either case, "*.*" matches every name.
    static bool isWildcardMatch(const String& name, const String& pattern);

    // ---- Changes to the file system ----

    void mkDir(bool ignoreExisting = false) const;
    // Every missing level; "Path is empty" (6005) or "cannot create dir: " (6000).
    void mkDirTree() const;
    // An empty folder.
    void delDir() const;
    void delFile() const;
    // Renames over an existing destination in one step, after the data of a file has
    // reached the disk, so the destination is never missing or half written.
    void move(const Path& destination) const;
    // The copy is written beside the destination and renamed over it at the end, so a
    // cancelled or failed copy leaves the destination as it was. Without overwrite an
    // existing destination fails with 183.
    void copyFile(const Path& destination, bool overwrite = false, CancelCallback cancel = nullptr,
                  void* cancelArg = nullptr) const;
    // On: every write permission removed; off: the owner's write permission added.
    void setReadOnly(bool on) const;
    // On: execute permission wherever read permission is; off: no execute permission.
    void setExecutable(bool on) const;
    // File times as getTime gives them; 0 leaves that time as it is. Folders refuse (5).
    void setTime(std::uint64_t access, std::uint64_t write) const;
    void setCurrentDir() const;
    // Makes `link` a symbolic link to the absolute form of this path; an empty folder at
    // `link` is replaced.
    void symLink(const Path& link) const;

    // ---- Well-known folders ----

    static Path currentDir();
    // The program's executable (not this library).
    static Path myselfExePath();
    // HOME; code 2 when it is unset or not a folder.
    static Path homeDir();
    // TMPDIR, or /tmp; code 2 when it is not a folder.
    static Path tmpDir();
    // "<tmpDir>/<name>-<uid>": a folder only this user may enter (others may create names in
    // the temporary folder), made with mode 0700 when missing. One found there is used only
    // when it is a real folder, not a link, owned by this user; access of the group and of
    // others is removed. Throws the system error (5 for a folder of another user) otherwise.
    static Path userPrivateTempDir(const String& name);
    // The override when set, else XDG_CONFIG_HOME (or HOME/.config) joined with the program
    // prompt of the log (the application's name). Not created here.
    static Path userLocalConfigDir();
    // Set once at start-up, before other threads ask; an empty text removes the override.
    static void setUserLocalConfigDir(const String& dir);
    static const Path& root();

    // ---- Other members ----

    // The absolute form, worked out on the text alone: relative paths are put under the
    // current folder, "." and ".." and doubled slashes are removed; links are not followed.
    Path resolveAbsolute() const;
    // The network form of a path on a shared or mapped drive; there are none here, so a
    // copy of this path.
    Path toUNC(bool mappedDrives, bool localShares) const;
    // A copy with each of % * : ; < > ? | replaced by ch (slashes stay).
    static String replaceSpecChars(const String& text, Char ch);

    // Separator characters.
    static Char slash();
    static Char backSlash();
    static Char colon();
    // Between the paths of a path list.
    static Char devider();
    static Char dot();

private:
    // Applies the normal form to the text in place.
    static void normalise(String& text);
    // Throws the system error of `code` (errno) with this path's text.
    [[noreturn]] void throwSysErr(int code) const;

    String zText;
    static String zLocalDir;
};

} // namespace Vimu
