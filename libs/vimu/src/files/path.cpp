// Vimu::Path: normal form, composition, questions and changes by path, the user's folders.
#include <vimu/path.h>

#include <vimu/environ.h>
#include <vimu/error.h>
#include <vimu/log.h>
#include <vimu/outlog.h>
#include <vimu/stringreader.h>

#include "platform/fsys.h"
#include "platform/privatedir.h"
#include "text/strutil_p.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace Vimu {

String Path::zLocalDir;

namespace {

// Written at start-up and read later, possibly from other threads.
std::mutex& localDirLock()
{
    static std::mutex lock;
    return lock;
}

String emptyText() { return String(LatinConst(0, "")); }

// A variable of this process's environment; the null string when it is unset.
String environmentValue(const char* name) { return Environ(true).value(String(name)); }

// The text from `from` to the end; empty (not null) when `from` is the end.
String tail(const String& text, const StrCur& from)
{
    if (from.chars() >= text.size().chars())
        return emptyText();
    return text.part(from, text.size() - from);
}

// Windows numbers without an errno of their own.
constexpr int kRequestAborted = 1235;

// One pattern of a list (up to ";" or the end) against a whole name, both already in one
// case. "*" takes any run, "?" exactly one character.
bool matchOne(const std::vector<unsigned>& name, const std::vector<unsigned>& mask, std::size_t maskAt)
{
    std::size_t n = 0;
    std::size_t m = maskAt;
    std::size_t starMask = std::string::npos;
    std::size_t starName = 0;
    auto maskEnd = [&](std::size_t i) { return i >= mask.size() || mask[i] == ';'; };
    while (n < name.size()) {
        if (!maskEnd(m) && mask[m] == '*') {
            starMask = ++m;
            starName = n;
        } else if (!maskEnd(m) && (mask[m] == '?' || mask[m] == name[n])) {
            ++m;
            ++n;
        } else if (starMask != std::string::npos) {
            m = starMask;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (!maskEnd(m) && mask[m] == '*')
        ++m;
    return maskEnd(m);
}

std::vector<unsigned> codePoints(const String& text)
{
    std::vector<unsigned> out;
    out.reserve(static_cast<std::size_t>(text.size().chars() > 0 ? text.size().chars() : 0));
    for (StringReader r = text.begin(); r.is(); ++r)
        out.push_back(r.get().ucs());
    return out;
}

} // namespace

// ---- Construction and normal form ----

Path::Path(const String& text) : zText(text) { normalise(zText); }

Path::Path(const LatinConst& text) : zText(text) { normalise(zText); }

Path::Path(const char* utf8) : zText(utf8) { normalise(zText); }

Path::Path(const wchar_t* text) : zText(String::fromWChar_t(text)) { normalise(zText); }

void Path::normalise(String& text)
{
    if (text.isEmpty())
        return;
    if (text.contains(backSlash()))
        text.replace(String(LatinConst(1, "\\")), String(LatinConst(1, "/")));
    text.trim();
    const int n = text.size().chars();
    if (n == 2 && text.at(1) == colon()) {
        text.append(slash());
        return;
    }
    if (n == 3 && text.at(1) == colon())
        return;
    if (n > 1 && text.at(n - 1) == slash())
        text.chop(1);
}

Path Path::lowCased() const { return Path(zText.asLower()); }

String Path::toWinSlashes() const
{
    String out = zText;
    if (out.contains(slash()))
        out.replace(String(LatinConst(1, "/")), String(LatinConst(1, "\\")));
    return out;
}

// ---- Composition ----

Path Path::operator/(const String& name) const
{
    Path joined(*this);
    joined /= name;
    normalise(joined.zText);
    return joined;
}

Path& Path::operator/=(const String& name)
{
    if (zText.isNull()) {
        zText = name;
        return *this;
    }
    if (!zText.isEmpty() && !name.isEmpty() && !zText.endsWith(String(LatinConst(1, "/")))
        && name.at(0) != slash())
        zText.append(slash());
    zText.append(name);
    return *this;
}

Path Path::operator+(const String& suffix) const { return Path(zText + suffix); }

Path& Path::operator+=(const String& suffix)
{
    zText.append(suffix);
    return *this;
}

// ---- Decomposition ----

String Path::fileName(bool withExt) const
{
    if (zText.isEmpty())
        return String();
    const StringReader lastSlash = zText.lastIndexOf(slash());
    const String name = lastSlash.is() ? tail(zText, lastSlash.cur() + StrCur(1)) : zText;
    if (withExt)
        return name;
    const StringReader lastDot = name.lastIndexOf(dot());
    if (!lastDot.is())
        return name;
    if (lastDot.cur().chars() == 0)
        return emptyText();
    return name.part(StrCur(), lastDot.cur());
}

String Path::fileExt() const
{
    const String name = fileName(true);
    if (name.isEmpty())
        return String();
    const StringReader lastDot = name.lastIndexOf(dot());
    if (!lastDot.is())
        return String();
    return tail(name, lastDot.cur() + StrCur(1));
}

Path Path::filePath() const
{
    if (zText.isEmpty())
        return Path();
    const StringReader lastSlash = zText.lastIndexOf(slash());
    if (!lastSlash.is())
        return Path();
    if (lastSlash.cur().chars() == 0)
        return Path(emptyText());
    return Path(zText.part(StrCur(), lastSlash.cur()));
}

Path& Path::operator--()
{
    *this = filePath();
    return *this;
}

// ---- Questions ----

bool Path::exists() const
{
    Platform::PathInfo info;
    return !zText.isEmpty() && Platform::pathInfo(zText.utf8(), true, info) == 0;
}

bool Path::isDir() const
{
    Platform::PathInfo info;
    return !zText.isEmpty() && Platform::pathInfo(zText.utf8(), true, info) == 0 && info.isDir;
}

bool Path::isFile() const
{
    Platform::PathInfo info;
    return !zText.isEmpty() && Platform::pathInfo(zText.utf8(), true, info) == 0 && !info.isDir;
}

bool Path::isSymLink() const
{
    Platform::PathInfo info;
    return !zText.isEmpty() && Platform::pathInfo(zText.utf8(), false, info) == 0 && info.isLink;
}

bool Path::isReadOnly() const
{
    Platform::PathInfo info;
    if (zText.isEmpty())
        throwSysErr(ENOENT);
    if (const int code = Platform::pathInfo(zText.utf8(), true, info))
        throwSysErr(code);
    // A folder cannot be opened for writing, so it counts as read-only.
    return info.isDir || !(info.mode & S_IWUSR);
}

bool Path::isExecutable() const
{
    Platform::PathInfo info;
    return !zText.isEmpty() && Platform::pathInfo(zText.utf8(), true, info) == 0 && !info.isDir
           && (info.mode & (S_IXUSR | S_IXGRP | S_IXOTH));
}

std::int64_t Path::fileSize() const
{
    Platform::PathInfo info;
    if (zText.isEmpty())
        throwSysErr(ENOENT);
    if (const int code = Platform::pathInfo(zText.utf8(), true, info))
        throwSysErr(code);
    return info.isDir ? 0 : info.size;
}

void Path::getTime(std::uint64_t* access, std::uint64_t* write) const
{
    Platform::PathInfo info;
    if (zText.isEmpty())
        throwSysErr(ENOENT);
    if (const int code = Platform::pathInfo(zText.utf8(), true, info))
        throwSysErr(code);
    if (access)
        *access = info.accessTime;
    if (write)
        *write = info.writeTime;
}

std::uint64_t Path::getTimeAccess() const
{
    std::uint64_t access = 0;
    getTime(&access, nullptr);
    return access;
}

std::uint64_t Path::getTimeWrite() const
{
    std::uint64_t write = 0;
    getTime(nullptr, &write);
    return write;
}

std::uint64_t Path::spaceFree() const
{
    std::uint64_t freeToUser = 0, total = 0;
    if (const int code = Platform::pathSpace(zText.isEmpty() ? "" : zText.utf8(), freeToUser, total))
        throw Error::lastSysErr(String(), code);
    return freeToUser;
}

std::uint64_t Path::spaceTotal() const
{
    std::uint64_t freeToUser = 0, total = 0;
    if (const int code = Platform::pathSpace(zText.isEmpty() ? "" : zText.utf8(), freeToUser, total))
        throw Error::lastSysErr(String(), code);
    return total;
}

bool Path::compareRealPath(const Path& a, const Path& b)
{
    if (!a && !b)
        return true;
    if (!a || !b)
        return false;
    const String first = *a.resolveAbsolute();
    const String second = *b.resolveAbsolute();
    return first.size() == second.size()
           && std::memcmp(first.constData(), second.constData(), static_cast<std::size_t>(first.size().bytes())) == 0;
}

bool Path::isWildcardMatch(const String& name, const String& pattern)
{
    if (name.isNull() || pattern.isNull())
        return false;
    if (pattern == String(LatinConst(3, "*.*")))
        return true;
    const std::vector<unsigned> subject = codePoints(name.asUpper());
    const std::vector<unsigned> masks = codePoints(pattern.asUpper());
    std::size_t at = 0;
    while (at < masks.size()) {
        while (at < masks.size() && masks[at] == ' ')
            ++at;
        if (matchOne(subject, masks, at))
            return true;
        while (at < masks.size() && masks[at] != ';')
            ++at;
        if (at < masks.size())
            ++at;
    }
    return false;
}

// ---- Changes ----

void Path::mkDir(bool ignoreExisting) const
{
    if (zText.isEmpty())
        throwSysErr(ENOENT);
    const int code = Platform::pathMkdir(zText.utf8());
    if (code && !(code == EEXIST && ignoreExisting))
        throwSysErr(code);
}

void Path::mkDirTree() const
{
    if (isDir())
        return;
    if (zText.isEmpty())
        throw errInvalidArgument("Path is empty");
    const unsigned char* bytes = zText.constData();
    const int length = zText.size().bytes();
    // From the second byte on, so that "/a" or "//host/share" never give an empty prefix;
    // prefixes that cannot be made ("//host") fail harmlessly and the whole is checked last.
    for (int i = 1; i < length; ++i) {
        if (bytes[i] != '/')
            continue;
        try {
            Path(String(bytes, i)).mkDir(true);
        } catch (const Error&) {
        }
    }
    try {
        mkDir(true);
    } catch (const Error&) {
    }
    if (!isDir())
        throw errGeneralSystemFailure("cannot create dir: ") << zText;
}

void Path::delDir() const
{
    if (const int code = Platform::pathRmdir(zText.isEmpty() ? "" : zText.utf8()))
        throwSysErr(code);
}

void Path::delFile() const
{
    if (const int code = Platform::pathUnlink(zText.isEmpty() ? "" : zText.utf8()))
        throwSysErr(code);
}

void Path::move(const Path& destination) const
{
    const int code = Platform::pathRename(zText.isEmpty() ? "" : zText.utf8(),
                                          destination.zText.isEmpty() ? "" : destination.zText.utf8());
    if (code)
        throw Error::lastSysErr(zText + String(LatinConst(4, " -> ")) + destination.zText, code);
}

void Path::copyFile(const Path& destination, bool overwrite, CancelCallback cancel, void* cancelArg) const
{
    const int code = Platform::pathCopy(zText.isEmpty() ? "" : zText.utf8(),
                                        destination.zText.isEmpty() ? "" : destination.zText.utf8(), overwrite,
                                        cancel, cancelArg);
    if (!code)
        return;
    const String both = zText + String(LatinConst(4, " -> ")) + destination.zText;
    if (code == Platform::kCopyCancelled)
        throw Error(kRequestAborted, "The copy was cancelled") << both;
    throw Error::lastSysErr(both, code);
}

void Path::setReadOnly(bool on) const
{
    const int code = on ? Platform::pathChmod(zText.isEmpty() ? "" : zText.utf8(), 0, S_IWUSR | S_IWGRP | S_IWOTH)
                        : Platform::pathChmod(zText.isEmpty() ? "" : zText.utf8(), S_IWUSR, 0);
    if (code)
        throwSysErr(code);
}

void Path::setExecutable(bool on) const
{
    Platform::PathInfo info;
    if (const int code = Platform::pathInfo(zText.isEmpty() ? "" : zText.utf8(), true, info))
        throwSysErr(code);
    const unsigned readable = info.mode & (S_IRUSR | S_IRGRP | S_IROTH);
    const int code = on ? Platform::pathChmod(zText.utf8(), readable >> 2, 0)
                        : Platform::pathChmod(zText.utf8(), 0, S_IXUSR | S_IXGRP | S_IXOTH);
    if (code)
        throwSysErr(code);
}

void Path::setTime(std::uint64_t access, std::uint64_t write) const
{
    Platform::PathInfo info;
    if (const int code = Platform::pathInfo(zText.isEmpty() ? "" : zText.utf8(), true, info))
        throwSysErr(code);
    if (info.isDir)
        throwSysErr(EACCES);
    if (const int code = Platform::pathSetTimes(zText.utf8(), access, write))
        throw Error::lastSysErr(String(), code);
}

void Path::setCurrentDir() const
{
    if (const int code = Platform::pathChdir(zText.isEmpty() ? "" : zText.utf8()))
        throwSysErr(code);
}

void Path::symLink(const Path& link) const
{
    const Path target = resolveAbsolute();
    const Path at = link.resolveAbsolute();
    if (const int code = Platform::pathSymlink(target.zText.utf8(), at.zText.utf8()))
        throw Error::lastSysErr(link.zText, code);
}

// ---- Well-known folders ----

Path Path::currentDir()
{
    std::string text;
    if (const int code = Platform::currentDir(text))
        throw Error::lastSysErr(String(), code);
    return Path(Internal::fromStdString(text));
}

Path Path::myselfExePath()
{
    std::string text;
    if (const int code = Platform::executablePath(text))
        throw Error::lastSysErr(String(), code);
    return Path(Internal::fromStdString(text));
}

Path Path::homeDir()
{
    const String value = environmentValue("HOME");
    if (value.isEmpty())
        throw Error(2, "Environment for user directory is not defined") << LatinConst(4, "HOME");
    const Path resolved = Path(value).resolveAbsolute();
    if (!resolved.isDir())
        throw Error(2, "User directory point to invalid place") << resolved.zText;
    return resolved;
}

Path Path::tmpDir()
{
    String value = environmentValue("TMPDIR");
    if (value.isEmpty())
        value = String(LatinConst(4, "/tmp"));
    const Path resolved = Path(value).resolveAbsolute();
    if (!resolved.isDir())
        throw Error(2, "User directory point to invalid place") << resolved.zText;
    return resolved;
}

Path Path::userPrivateTempDir(const String& name)
{
    const Path temp = tmpDir();
    const Path folder(String(Platform::perUserDirName(temp.zText.utf8(), name.isEmpty() ? "" : name.utf8()).c_str()));
    if (!Platform::ensurePrivateDir(folder.zText.utf8()))
        folder.throwSysErr(errno);
    return folder;
}

Path Path::userLocalConfigDir()
{
    String override;
    {
        std::lock_guard<std::mutex> hold(localDirLock());
        override = zLocalDir;
    }
    if (!override.isEmpty()) {
        const Path resolved = Path(override).resolveAbsolute();
        if (~resolved)
            return resolved;
    }

    // The application's name is its log's program prompt; before start-up there is none.
    String prompt;
    try {
        prompt = out().prompt(OutLog::ltProgram);
    } catch (const Error&) {
    }

    // XDG_CONFIG_HOME must be absolute to count; a relative one is ignored, as the base
    // directory rules ask.
    String base = environmentValue("XDG_CONFIG_HOME");
    if (base.isEmpty() || base.at(0) != slash()) {
        base = environmentValue("HOME");
        if (base.isEmpty())
            throw Error(2, "Environment for user local data is not defined: XDG_CONFIG_HOME, HOME");
        base = *(Path(base) / LatinConst(7, ".config"));
    }
    return Path(base).resolveAbsolute() / prompt;
}

void Path::setUserLocalConfigDir(const String& dir)
{
    std::lock_guard<std::mutex> hold(localDirLock());
    zLocalDir = dir.isEmpty() ? String() : dir;
}

const Path& Path::root()
{
    static const Path rootPath(LatinConst(1, "/"));
    return rootPath;
}

// ---- Other members ----

Path Path::resolveAbsolute() const
{
    if (zText.isEmpty())
        throwSysErr(ENOENT);
    std::string text(zText.utf8(), static_cast<std::size_t>(zText.size().bytes()));
    if (text[0] != '/') {
        std::string here;
        if (const int code = Platform::currentDir(here))
            throw Error::lastSysErr(zText, code);
        text = here + "/" + text;
    }
    std::vector<std::string> parts;
    std::string::size_type at = 0;
    while (at <= text.size()) {
        std::string::size_type end = text.find('/', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string part = text.substr(at, end - at);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = end + 1;
    }
    std::string result;
    for (const std::string& part : parts)
        result += "/" + part;
    if (result.empty())
        result = "/";
    return Path(Internal::fromStdString(result));
}

Path Path::toUNC(bool, bool) const { return *this; }

String Path::replaceSpecChars(const String& text, Char ch)
{
    if (text.isEmpty())
        return text;
    String out = emptyText();
    for (StringReader r = text.begin(); r.is(); ++r) {
        const Char c = r.get();
        switch (c.ucs()) {
        case '%': case '*': case ':': case ';': case '<': case '>': case '?': case '|':
            out.append(ch);
            break;
        default:
            out.append(c);
        }
    }
    return out;
}

Char Path::slash() { return Char('/'); }
Char Path::backSlash() { return Char('\\'); }
Char Path::colon() { return Char(':'); }
Char Path::devider() { return Char(';'); }
Char Path::dot() { return Char('.'); }

void Path::throwSysErr(int code) const { throw Error::lastSysErr(zText, code); }

} // namespace Vimu
