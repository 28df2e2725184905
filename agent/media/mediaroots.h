// What the media side needs of the storage roots: where a content hash lies in the live
// trees, the content hash at a root path, and a way to hand new tag values to the live tree
// that holds an asset. The storage roots implement it; the media manager works without one
// (it then finds masters in the catalog only).
#pragma once

#include <vimu/path.h>
#include <vimu/string.h>
#include <vimu/tcrypt.h>
#include <vimu/variant.h>

#include <cstdint>
#include <vector>

namespace Durnavel {

class MediaRoots {
public:
    // What a hash resolves to: the folder the names are relative to, the asset's name and
    // the file names; kind 0 folder, 1 file, 2 sequence, kindNone when nothing was found.
    struct Asset {
        static constexpr std::int32_t kindNone = 2147483647;
        Vimu::Path folder;
        Vimu::String name;
        std::vector<Vimu::String> files;
        std::int32_t kind = kindNone;
    };

    virtual ~MediaRoots() = default;
    // The download resolution of the roots, without their size limits.
    virtual Asset resolveAsset(const tcrypt::Hash& hash) = 0;
    // The content hash of the asset at a root path ("root:/path"); 6005 "Path does not
    // contain root divider", 2 "Root was not found" and the tree's own errors.
    virtual tcrypt::Hash contentHashOf(const Vimu::String& rpath) = 0;
    // Posts tag values (tag id and value pair by pair, each replacing the tag's values) to
    // the live tree of the asset at a root path, without waiting; the errors of
    // contentHashOf for a bad path or root.
    virtual void postTagValues(const Vimu::String& rpath, const std::vector<std::uint32_t>& ids,
                               const std::vector<Vimu::Variant>& values) = 0;
};

} // namespace Durnavel
