#pragma once
// A content tree: manifest.json at the root and the game's files below the version's path
// offset, ready to be synced to any static HTTP server.
#include <cstdint>
#include <string>

#include "launcher/base/result.h"
#include "launcher/manifest/listing.h"

namespace vm::publish {

struct TreeOptions {
  std::string gameFolder;  // the folder whose content the launcher installs as "game"
  std::string version;     // the content version the launcher will report
  std::string pathOffset;  // where this version's files live below the root
  std::string outRoot;     // the content tree's root
};

// Copies every regular file of the game folder to <root>/<pathOffset>/<name>, computing its
// CRC-32 on the way, writes the block index of each file above the index threshold to
// <root>/<pathOffset>.blockindex/<name>, then writes <root>/manifest.json. Refuses the whole tree
// (and writes no manifest) when a name would not reach the launcher intact, when the game folder
// holds a symbolic link or a special file, when the folders overlap, or when the version's folder
// already holds files.
Result<ManifestListing> buildContentTree(const TreeOptions& options);

}  // namespace vm::publish
