// Folder walks that never follow a symbolic link: every step opens the next folder relative
// to the one before with O_NOFOLLOW, so a link planted in the tree, even while the walk
// runs, is removed as itself and never entered.
#pragma once

#include <string>

namespace ZoPlatform {

// Removes the files and sub-folders of `folder` (entries whose names start with a dot
// stay), then with `removeItself` the folder. A folder of ours that lost its owner's write
// permission gets it back first. A link given as `folder` is not entered; with
// `removeItself` the link itself goes. Failures are skipped.
void removeTree(const std::string& folder, bool removeItself);

} // namespace ZoPlatform
