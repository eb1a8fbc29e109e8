#pragma once
// The source side of a move: after a tree copy only what was copied goes, so entries the copy
// leaves out (hidden ones, links, special files) are never lost with the old folder.
#include <string>
#include <vector>

namespace vm {

// Removes the files of `copied` (paths relative to `root`, separated by "/"), then the folders
// that this emptied, `root` included, and those of `copiedFolders` (folders whose files went
// before) that are empty; everything else stays. Failed removals are not reported: what could
// not go is part of the answer, which lists what is still below `root` (entries other than
// folders, and empty folders; links never followed), sorted.
std::vector<std::string> removeCopiedFiles(const std::string& root,
                                           const std::vector<std::string>& copied,
                                           const std::vector<std::string>& copiedFolders = {});

}  // namespace vm
