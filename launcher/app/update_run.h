#pragma once
// What the steps of one update share once it is prepared, and the lanes its transfers run on:
// one lane, or several files in flight side by side.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "launcher/app/disk_writer.h"
#include "launcher/app/game_update.h"
#include "launcher/app/partial_download.h"
#include "launcher/app/speed_pacer.h"
#include "launcher/net/http_client.h"

namespace vm {

class ManifestWriter;

// Bytes of a game file's body read at a time, each under the block limit.
inline constexpr size_t kDownloadBlockSize = 131072;

// One transfer at a time: its client, whose connection cache keeps the connection to every
// server it used, the writer of its file, and the bytes its try in progress counted.
struct GameUpdate::Lane {
  explicit Lane(http::ClientOptions options) : client(std::move(options)) {}
  http::Client client;
  DiskWriter disk;
  int64_t bytes = 0;  // of its try in progress, a part of downloading_
  std::string lastFolder;
};

struct GameUpdate::UpdateRun {
  UpdateRun(const std::string& dataPath, const std::vector<std::string>& servers,
            std::string pathOffset, ManifestWriter& writer, size_t connections)
      : dataPath(dataPath),
        servers(servers),
        pathOffset(std::move(pathOffset)),
        writer(writer),
        partials(dataPath, connections) {}

  const std::string& dataPath;
  const std::vector<std::string>& servers;
  std::string pathOffset;
  ManifestWriter& writer;
  std::vector<std::unique_ptr<Lane>> lanes;
  // One schedule for the whole update and all its lanes, so small files and the sum of the
  // transfers hold the limit too; a lag of one block at most is made up, whether from slow
  // blocks or the time between files.
  std::mutex pacerMutex;
  SpeedPacer pacer{kDownloadBlockSize};
  // Which entries' bytes a broken transfer left, so that a later try goes on from them.
  PartialRecord partials;
  std::mutex folderMutex;  // guards madeFolders
  std::unordered_set<std::string> madeFolders;
  // Set when one file ended the update: the other lanes stop their transfers.
  std::atomic<bool> halt{false};
};

}  // namespace vm
