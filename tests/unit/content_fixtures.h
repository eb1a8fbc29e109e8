#pragma once
// Shared by the manifest, check and download tests: a controllable clock, a platform whose free
// space lies, a content server that can fail in each way a real one does, and small builders.
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "launcher/base/crc32.h"
#include "launcher/base/file.h"
#include "launcher/base/path.h"
#include "tests/support/manifest_records.h"
#include "tests/support/test_app.h"

namespace vm::test {

// Time moves only when the code sleeps, or by a fixed step at every nowMillis call.
class FakeClock : public Clock {
 public:
  explicit FakeClock(int64_t startMillis = 1'700'000'000'000) : micros_(startMillis * 1000) {}
  int64_t nowMillis() override {
    const int64_t step = stepMillis.load();
    if (step) micros_ += step * 1000;
    return micros_.load() / 1000;
  }
  int64_t nowMicros() override { return micros_.load(); }
  void sleepMicros(int64_t micros) override {
    if (micros <= 0) return;
    micros_ += micros;
    slept += micros;
    // Let other threads (a test flipping the pause flag) run between polls.
    std::this_thread::sleep_for(std::chrono::microseconds(realSleepMicros.load()));
  }
  void advanceMillis(int64_t ms) { micros_ += ms * 1000; }

  std::atomic<int64_t> stepMillis{0};
  std::atomic<int64_t> slept{0};
  std::atomic<int64_t> realSleepMicros{200};

 private:
  std::atomic<int64_t> micros_;
};

// Free space as the test says: a number, or an error.
class SpacePlatform : public TestPlatform {
 public:
  using TestPlatform::TestPlatform;
  Result<uint64_t> freeSpace(const std::string& folder) override {
    if (failFreeSpace) return makeError(folder + ": no such volume");
    if (freeBytes) return *freeBytes;
    return TestPlatform::freeSpace(folder);
  }
  std::optional<uint64_t> freeBytes;
  bool failFreeSpace = false;
};

// How a content server answers one request.
// EndlessBody sends the content and then junk without end, chunked, with no length given;
// LongerBody sends the content and a few bytes more, with the length of what it sends.
enum class Fault {
  None,
  NotFound,
  ServerError,
  DropMidBody,
  StallMidBlock,
  WrongBytes,
  EndlessBody,
  LongerBody
};

// A content server on loopback: serves files by path and fails as the test says, counting the
// requests of each path.
class ContentServer {
 public:
  ContentServer() {
    server_.server().Get(R"(/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
      handle(req, res);
    });
    server_.start();
  }

  void put(const std::string& path, std::string content) {
    std::lock_guard lock(mu_);
    files_[path] = std::move(content);
  }
  // Faults for a path, one per request in order; the last one repeats.
  void fail(const std::string& path, std::vector<Fault> faults) {
    std::lock_guard lock(mu_);
    faults_[path] = std::move(faults);
  }
  int requests(const std::string& path) const {
    std::lock_guard lock(mu_);
    auto it = counts_.find(path);
    return it == counts_.end() ? 0 : it->second;
  }
  // Every request's target as it came over the wire, escapes and all.
  std::vector<std::string> targets() const {
    std::lock_guard lock(mu_);
    return targets_;
  }
  int totalRequests() const {
    std::lock_guard lock(mu_);
    int n = 0;
    for (const auto& [k, v] : counts_) n += v;
    return n;
  }
  std::string base() const { return server_.url("/"); }  // ends with "/"

  std::chrono::milliseconds stall{700};  // how long a stalling answer waits mid-block
  static constexpr size_t kEndlessCap = size_t(16) << 20;

 private:
  void handle(const httplib::Request& req, httplib::Response& res) {
    const std::string path = req.path;
    Fault fault = Fault::None;
    std::string content;
    {
      std::lock_guard lock(mu_);
      targets_.push_back(req.target);
      const int n = counts_[path]++;
      if (auto it = faults_.find(path); it != faults_.end() && !it->second.empty())
        fault = it->second[std::min<size_t>(n, it->second.size() - 1)];
      auto f = files_.find(path);
      if (f == files_.end()) {
        res.status = 404;
        return;
      }
      content = f->second;
    }
    switch (fault) {
      case Fault::NotFound:
        res.status = 404;
        res.set_content("<html>not here</html>", "text/html");
        return;
      case Fault::ServerError:
        res.status = 500;
        return;
      case Fault::WrongBytes:
        for (auto& c : content) c = static_cast<char>(c ^ 0x5a);
        if (content.empty()) content = "x";
        break;
      case Fault::LongerBody:
        content += "and more";
        break;
      default:
        break;
    }
    if (fault == Fault::EndlessBody) {
      res.set_chunked_content_provider(
          "application/octet-stream",
          [content = std::move(content)](size_t offset, httplib::DataSink& sink) {
            // Bounded only so that a launcher that never stops reading cannot fill the disk.
            if (offset >= kEndlessCap) {
              sink.done();
              return true;
            }
            if (offset < content.size())
              return sink.write(content.data() + offset, content.size() - offset);
            static const std::string junk(65536, '\xAB');
            return sink.write(junk.data(), junk.size());
          });
      return;
    }
    if (content.empty()) {
      res.set_content("", "application/octet-stream");
      return;
    }
    const size_t size = content.size();
    const auto stall = this->stall;
    res.set_content_provider(
        size, "application/octet-stream",
        [content = std::move(content), fault, stall](size_t offset, size_t length,
                                                     httplib::DataSink& sink) {
          const size_t half = content.size() / 2;
          if ((fault == Fault::DropMidBody || fault == Fault::StallMidBlock) && offset < half) {
            sink.write(content.data() + offset, half - offset);
            if (fault == Fault::DropMidBody) return false;  // the connection closes mid-body
            std::this_thread::sleep_for(stall);
            // What comes after the stall is garbage: it must never reach the next try's file.
            std::string junk(content.size() - half, '\xEE');
            sink.write(junk.data(), junk.size());
            return true;
          }
          sink.write(content.data() + offset, std::min(length, content.size() - offset));
          return true;
        });
  }

  LoopbackServer server_;
  mutable std::mutex mu_;
  std::map<std::string, std::string> files_;
  std::map<std::string, std::vector<Fault>> faults_;
  std::map<std::string, int> counts_;
  std::vector<std::string> targets_;
};

// A base URL on which nothing listens: a port that was bound a moment ago and released.
inline std::string deadServer() {
  return "http://127.0.0.1:" + std::to_string(freePort()) + "/";
}

inline uint32_t crcOf(std::string_view data) {
  return crc32Update(0, data.data(), data.size());
}

// The file's modification time in whole seconds, as the launcher reads it.
inline int64_t mtimeSeconds(const fs::path& p) {
  const auto status = file::status(path::toUtf8(p));
  return status ? status->modified.seconds : 0;
}

// A manifest's JSON for files given as name -> content.
inline std::string manifestJson(const std::string& version, const std::string& pathOffset,
                                const std::vector<std::pair<std::string, std::string>>& files) {
  GameManifest m;
  m.Version = version;
  m.PathOffset = pathOffset;
  for (const auto& [name, content] : files)
    m.Paks.push_back({name, crcOf(content), static_cast<int64_t>(content.size()), 0});
  return encodeManifest(m);
}

// testConfig with the given content servers.
inline std::string configWithServers(const std::vector<std::string>& bases,
                                     bool enableGameUpdate = true) {
  std::string list;
  for (const auto& b : bases) list += (list.empty() ? "\"" : ",\"") + b + "\"";
  return testConfig("{\"gameUpdateCDN\":[" + list +
                    "],\"enableGameUpdate\":" + (enableGameUpdate ? "true" : "false") + "}");
}

}  // namespace vm::test
