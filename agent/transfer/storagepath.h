// Where the agent puts files: names cleaned of forbidden characters, URL templates
// expanded into folders, free revision names, the one check for every name that reaches
// the catalog, hashing, appending received blocks, and the sweep of exiled files.
//
//     Vimu::String dir = Durnavel::expandUrlTemplate("proj/shots/a.mov", "$(url[0])/thumb/$(date)");
//     // "proj/thumb/2024-02-07"
//     Vimu::Path target = Durnavel::makeStoragePath(root, "proj/clip.mov");
//     // root/proj/clip.mov, or clip.rev00.mov, clip.rev01.mov... when taken
//
// A storage name is always relative: only a leading "/" makes a path absolute, and a
// name with a "." or ".." component or a NUL is refused before it is joined to a root.
#pragma once

#include <vimu/asyncfile.h>
#include <vimu/path.h>
#include <vimu/string.h>
#include <vimu/sync.h>
#include <vimu/tcrypt.h>

#include <cstdint>

namespace Durnavel {

// The default template of thumbnail locations.
inline constexpr const char* defaultThumbnailTemplate = "$(url[0])/thumb/$(date)";

// Every backslash, "/", ">", "<", "|", ":", '"', "*", "?" and NUL becomes "_".
Vimu::String sanitizeFileName(const Vimu::String& text);
// The template with $(url[0]) ... $(url[9]) (the URL's components), $(date) and
// $(date_utc) (today, YYYY-MM-DD) filled in, as a relative path without empty, "." or
// ".." parts; the characters % * : ; < > ? | become "_". The URL's components are text:
// what they hold is never expanded in turn.
Vimu::String expandUrlTemplate(const Vimu::String& url, const Vimu::String& templ);
// The relative path of a file placed by a template: the expanded folder (created under the
// root with ensureDirTree) followed by the cleaned file name of `sourceName`.
Vimu::String makeTemplatedPath(const Vimu::String& sourceName, const Vimu::Path& root, const Vimu::String& url,
                               bool useThumbnailTemplate, const Vimu::String& templ);
// Creates the folders of `relative` under the root, taking a folder that exists in another
// letter case as it is spelt on disk; returns the relative path as spelt on disk.
Vimu::String ensureDirTree(const Vimu::Path& root, const Vimu::String& relative);
// An absolute `name` (leading "/") as it is, any other joined to the root; the folder is
// created.
Vimu::Path resolveStoragePath(const Vimu::Path& root, const Vimu::String& name);
// root/name when nothing is there, else the first free "<base>.revNN.<ext>" beside it.
// The name passes checkStorageName first.
Vimu::Path makeStoragePath(const Vimu::Path& root, const Vimu::String& name);
// dir / cleaned last component of `name` + "." + the hash in Base32.
Vimu::Path makeTempFilePath(const Vimu::Path& dir, const Vimu::String& name, const tcrypt::Hash& hash);
// What hashFile read: the file's size when it was opened and the bytes that went into the
// hash; they differ when the file changed while it was read.
struct HashedBytes {
    std::int64_t sizeAtOpen = 0;
    std::int64_t read = 0;
};
// The content hash of the regular file (never read through a symbolic link), read in
// 131072-byte chunks; errInterrupted as soon as the stop event (may be null) is found set
// between chunks.
tcrypt::Hash hashFile(const Vimu::Path& path, const Vimu::SyncEvent* stop, HashedBytes* bytes = nullptr);

// The check of every name that reaches the catalog: errInvalidArgument "Storage name
// refused" and the name for an empty or absolute name, a "." or ".." component, or a NUL.
void checkStorageName(const Vimu::String& name);
// root / name after the check.
Vimu::Path storagePathUnder(const Vimu::Path& root, const Vimu::String& name);

// While the switch is on (the agent's start turns it on unless it serves a net map),
// everything the agent creates or places gets the owner's write permission back; failures
// are ignored.
void clearReadOnly(const Vimu::Path& path);
void setClearReadOnlySwitch(bool on);
bool clearReadOnlySwitch();

// Removes every file below `dir` last used (the later of access and modification, as
// relatime mounts keep access times) more than `ageSeconds` ago; returns how many.
// Failures are logged, never raised.
int removeExiled(const Vimu::Path& dir, double ageSeconds);

// Writes the block at `expectedOffset`, which must be the file's size (error 1 "Offset in
// data packet miss with current file pointer" otherwise), feeds it to the running hash and
// advances the offset. False when the length is not a multiple of 32: that block finished
// the hash and must be the last.
bool appendReceivedBlock(Vimu::AioFile& file, const void* data, std::uint32_t length, tcrypt::Hash& hash,
                         std::int64_t& expectedOffset);

} // namespace Durnavel
