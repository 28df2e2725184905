// Root paths: an asset of the storage roots named by its root and its place inside that
// root, in text "<root>:<path>" ("media:/shots/a.mov"; "media:shots/a.mov" is the same).
//
//     RPath p = RPath::parse(String("media:shots/a.mov"));   // root "media", path "/shots/a.mov"
//     String text = p.text();                                // "media:/shots/a.mov"
//
// Texts come from the network, so a path never names anything outside its root: "." and
// ".." components and NUL characters are refused when the text is read.
#pragma once

#include <vimu/path.h>
#include <vimu/string.h>

namespace Durnavel {

struct RPath {
    Vimu::String root;
    // Rooted at "/".
    Vimu::Path path;

    // 6005 "Path does not contain root divider" without ":"; 6005 "Invalid path component"
    // for "." or ".." in the path, 6005 "Invalid character in path" for NUL.
    static RPath parse(const Vimu::String& text);
    Vimu::String text() const;
    bool operator==(const RPath& other) const;
};

// Checks a path inside a root (see RPath::parse) and gives it rooted at "/".
Vimu::Path checkedRootPath(const Vimu::String& relative);

// The name a version gets (see Mosaic::verCommit): empty becomes the local time, the name is
// cut to `maxLength` and characters below '0' other than ",.()" become "_". A name that
// begins with "." or is left empty, "." or "..", is refused (6005 "Invalid version name"):
// it would be hidden, or lock the asset's updates.
Vimu::String makeVersionName(const Vimu::String& given, int maxLength);

} // namespace Durnavel
