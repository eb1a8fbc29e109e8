#pragma once
// The data folder's layout: the local manifest, the journal of the update in progress and the
// game folder side by side. Every path of the folder is joined here, with the platform's
// separator, so a path in a log line reads the same whichever part of the launcher formed it.
#include <string>
#include <string_view>
#include <utility>

#include "launcher/base/path.h"

namespace vm {

inline constexpr const char* kLocalManifestName = "manifest.json";
inline constexpr const char* kManifestJournalName = "manifest.journal";
inline constexpr const char* kGameFolderName = "game";

class DataFolder {
 public:
  explicit DataFolder(std::string path) : path_(std::move(path)) {}

  const std::string& path() const { return path_; }
  std::string manifest() const { return path::join(path_, kLocalManifestName); }
  std::string journal() const { return path::join(path_, kManifestJournalName); }
  std::string game() const { return path::join(path_, kGameFolderName); }
  // The file of a manifest entry's name, '/' or '\\' between its parts.
  std::string gameFile(std::string_view name) const { return path::join(game(), name); }

 private:
  std::string path_;
};

}  // namespace vm
