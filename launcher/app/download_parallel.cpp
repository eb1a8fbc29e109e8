// Several files in flight: every lane takes the next file of the list in list order and fetches
// it with its own tries and server rotation, on a connection of its own. The first file whose
// last try fails ends the update once the other lanes have stopped.
#include <algorithm>
#include <mutex>

#include "launcher/app/game_update.h"
#include "launcher/app/try_rule.h"
#include "launcher/app/update_run.h"
#include "launcher/base/task_group.h"

namespace vm {

namespace {

constexpr int64_t kMaxConnections = 16;

}  // namespace

size_t GameUpdate::downloadConnections() const {
  return static_cast<size_t>(
      std::clamp<int64_t>(deps_.settings.downloadConnections, 1, kMaxConnections));
}

const char* GameUpdate::fetchInParallel(UpdateRun& run, std::vector<char>& verified) {
  std::mutex mu;  // guards the two below
  size_t next = 0;
  const char* failed = nullptr;
  const auto fail = [&](const char* code) {
    std::lock_guard lock(mu);
    if (!failed) failed = code;
    run.halt = true;
  };
  const auto work = [&](Lane& lane) {
    // A verified file's server serves the lane's next file.
    size_t server = 0;
    for (;;) {
      size_t index = 0;
      {
        std::lock_guard lock(mu);
        if (failed || next >= downloadJobs_.size()) return;
        index = next++;
      }
      int tries = 0;
      for (;;) {
        if (run.halt.load()) return;
        if (const char* stopped = stopBeforeTry(run)) return fail(stopped);
        const TryOutcome outcome = fetchFile(run, lane, index, server);
        if (outcome == TryOutcome::Verified) verified[index] = 1;
        // A try cut short because another file ended the update is no try of this file's.
        if (run.halt.load()) return;
        const NextTry nextTry_ = nextTry(outcome, tries + 1, server, run.servers.size());
        if (nextTry_.kind == NextTry::Kind::GiveUp) return fail(nextTry_.code);
        server = nextTry_.server;
        tries = nextTry_.tries;
        if (nextTry_.kind == NextTry::Kind::NextFile) break;
      }
    }
  };
  {
    TaskGroup lanes;  // waits for every lane on the way out of this block
    for (size_t i = 1; i < run.lanes.size(); ++i) {
      Lane& lane = *run.lanes[i];
      // Without a thread to be had the lanes that started do the work.
      if (!lanes.start([&work, &lane] { work(lane); })) break;
    }
    work(*run.lanes.front());
  }
  return failed;
}

}  // namespace vm
