#pragma once
// The game folder as the check sees it: opened once, so every status query resolves only the
// entry's own path, and queried on a few worker threads while the remote manifest is fetched.
#include <cstdint>
#include <string>
#include <vector>

#include "launcher/base/file.h"
#include "launcher/base/task_group.h"
#include "launcher/manifest/listing.h"

namespace vm {

class GameFolder {
 public:
  explicit GameFolder(const std::string& path) : folder_(path) {}

  struct Status {
    bool ok = false;  // false: the status could not be read (a missing file included)
    int64_t mtimeSeconds = 0;
    int64_t size = 0;
  };
  Status status(const std::string& relative) const;
  // Removes a file; folders stay.
  void removeFile(const std::string& relative) const;

 private:
  file::Folder folder_;
};

// The status of every entry's file, queried in the background from construction on; a share
// no thread could start for is queried by the constructor itself.
class StatusPrefetch {
 public:
  StatusPrefetch(const GameFolder& folder, const std::vector<ManifestEntry>& entries,
                 TaskGroup::Threads threads = TaskGroup::Threads::Start);
  ~StatusPrefetch();
  StatusPrefetch(const StatusPrefetch&) = delete;
  StatusPrefetch& operator=(const StatusPrefetch&) = delete;

  // Waits for the workers; entry i's status is at index i.
  const std::vector<GameFolder::Status>& wait();

 private:
  std::vector<GameFolder::Status> statuses_;
  TaskGroup workers_;  // last: joined before the statuses go
};

}  // namespace vm
