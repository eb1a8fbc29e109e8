#pragma once
// Writes a changed file anew from the blocks its old copy holds and the runs a server sends for
// byte ranges, in the new file's order, summing its CRC-32 on the way. The caller gives it the
// temporary file; the update's pause, speed limit, progress and quit reach it through Hooks.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "launcher/base/file.h"
#include "launcher/delta/byte_ranges_answer.h"
#include "launcher/delta/rebuild_plan.h"

namespace vm {

namespace http {
class Client;
class Response;
}  // namespace http

class BlockRebuild {
 public:
  struct Hooks {
    // Waits while the update is paused; false once the launcher quits.
    std::function<bool()> waitWhilePaused;
    std::function<bool()> stopping;
    // `bytes` more came over the network (answer bodies, part headers included).
    std::function<void(uint64_t bytes)> received;
    // `bytes` more of the new file were written, `reused` of them from the old copy.
    std::function<void(uint64_t bytes, bool reused)> written;
    std::function<void(const std::string& line)> log;
    std::chrono::milliseconds blockTimeout{10000};
  };

  // How the rebuild ended: the file is written; or the server cannot serve a rebuild (no 206,
  // an answer of other ranges, a write that failed), so the whole file is the way on; or the
  // transfer failed as a whole download's try fails (no answer, a stall, the quit).
  enum class End { Written, WholeFile, TransferFailed };

  BlockRebuild(http::Client& client, std::string url, const delta::RebuildPlan& plan,
               const file::File& old, Hooks hooks);

  End write(file::File& out);
  uint32_t crc() const { return crc_; }
  // Why it did not end Written.
  const std::string& reason() const { return reason_; }

 private:
  // Copies the old copy's runs before plan run `run`.
  bool copyUntil(size_t run);
  bool put(const char* data, size_t size, bool reused);
  bool flushBuffer();
  // One request for these fetched runs (positions in the plan); answers Written when all came.
  End request(const std::vector<size_t>& runs, bool& singleOnly);
  End fail(End end, std::string reason);
  // How a copy that stopped ended: the quit, or the old copy or the temporary failing.
  End copyEnd() const;

  http::Client& client_;
  std::string url_;
  const delta::RebuildPlan& plan_;
  const file::File& old_;
  Hooks hooks_;
  file::File* out_ = nullptr;
  size_t next_ = 0;  // the first plan run not yet written
  uint32_t crc_ = 0;
  std::vector<char> buffer_;
  size_t buffered_ = 0;
  std::string reason_;
  std::optional<End> sinkEnd_;
  bool inAnswer_ = false;  // a block of an answer is being read  // set when the body's sink
                           // refused bytes, and why
};

}  // namespace vm
