#pragma once
// The self-update against a loopback update server: a launcher file in a temporary folder, its
// update folder served on 127.0.0.1, a clock the test moves.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "launcher/app/app.h"
#include "launcher/app/selfupdate.h"
#include "launcher/base/file.h"
#include "launcher/utils/self_replace.h"
#include "tests/support/test_app.h"

namespace vm::test {

using namespace std::chrono_literals;

// Unix milliseconds the tests' clock starts at; the temporary file is named after its seconds.
inline constexpr int64_t kStart = 1766300000123;
inline const std::string kTmpName = "launcher_1766300000.tmp";

class ManualClock : public Clock {
 public:
  std::atomic<int64_t> now{kStart};
  std::atomic<int64_t> step{0};  // added after every reading
  int64_t nowMillis() override { return now.fetch_add(step.load()); }
};

class SelfUpdatePlatform : public TestPlatform {
 public:
  SelfUpdatePlatform(std::string exe, std::string tmp)
      : TestPlatform(exe), exe_(std::move(exe)), tmp_(std::move(tmp)) {}
  std::string tempFolder() override { return tmp_; }
  Result<void> replaceExecutable(const file::File& content) override {
    if (!failSwap) return TestPlatform::replaceExecutable(content);
    // Every move fails as the system fails a move of a file that is not there.
    auto ops = selfreplace::systemFileOps();
    const std::string missing = tmp_ + "/vmtest-no-such-file";
    ops.rename = [rename = ops.rename, missing](const char*, const char* to) {
      return rename(missing.c_str(), to);
    };
    return selfreplace::apply(content, exe_, ops);
  }
  std::atomic<bool> failSwap{false};

 private:
  std::string exe_, tmp_;
};

using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

inline std::string newLauncherContent() {
  std::string s = "new launcher build\r\n";
  for (int i = 0; s.size() < 150000; ++i) s += std::to_string(i * 7919) + "\n";
  return s;
}

// A launcher in a temporary folder, its update folder on a loopback server.
struct UpdateRig {
  TempDir dir;
  fs::path exe = dir / "vellmarch-launcher";
  fs::path tmp = dir / "tmp";
  std::string exeBytes;
  fs::perms exeMode{};  // 0755 where the system keeps modes
  std::string latestBody = "1.2.0\n";
  int latestStatus = 200;
  Handler exeHandler;
  std::atomic<int> latestRequests{0}, exeRequests{0};
  std::string lastUserAgent, lastAcceptEncoding, lastExePath;
  LoopbackServer server;
  std::shared_ptr<SelfUpdatePlatform> platform;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  TestApp t;

  // The running launcher's file holds `running`.
  explicit UpdateRig(std::string running = "running launcher\n", bool enable = true)
      : exeBytes(std::move(running)) {
    writeFile(exe, exeBytes);
    fs::permissions(exe, fs::perms(0755));
    exeMode = fs::status(exe).permissions();
    fs::create_directories(tmp);
    server.server().Get("/updates/latest", [this](const httplib::Request& q, httplib::Response& r) {
      ++latestRequests;
      lastUserAgent = q.get_header_value("User-Agent");
      r.status = latestStatus;
      r.set_content(latestBody, "text/plain");
    });
    server.server().Get(R"(/updates/(.*))",
                        [this](const httplib::Request& q, httplib::Response& r) {
                          ++exeRequests;
                          lastExePath = q.path;
                          lastAcceptEncoding = q.get_header_value("Accept-Encoding");
                          if (exeHandler) exeHandler(q, r);
                        });
    server.start();
    platform = std::make_shared<SelfUpdatePlatform>(exe.string(), tmp.string());
    AppServices services;
    services.platform = platform;
    services.clock = clock;
    t = makeTestApp(dir,
                    testConfig(R"({"appUpdateURL":")" + server.url("/updates/") +
                               R"(","enableAppUpdate":)" + (enable ? "true" : "false") + "}"),
                    services);
    AppTestPeer::setAppUpdateBlockLimit(*t.app, 300ms);
  }

  void serve(std::string bytes) {
    exeHandler = [bytes](const httplib::Request&, httplib::Response& r) {
      r.set_content(bytes, "application/octet-stream");
    };
  }
  std::string exeUrl(const std::string& version = "1.2.0") const {
    return server.url("/updates/" + version + ".exe");
  }
  bool logged(const std::string& line) const { return t.logger->contains(line); }
  std::string logText() const {
    std::string all;
    for (const auto& l : t.logger->lines()) all += l + "\n";
    return all;
  }
  // Every attempt removes its download, however it ended; what the test put there stays.
  void expectNoDownloadLeft(const std::string& label,
                            const std::set<std::string>& planted = {}) const {
    for (const auto& e : fs::directory_iterator(tmp))
      EXPECT_TRUE(planted.contains(e.path().filename().string())) << label << ": " << e.path();
  }
  // downloadApp into a new file at `path`.
  bool downloadTo(const fs::path& path, const std::string& version = "1.2.0") {
    auto into = file::openWrite(path.string(), file::Create::Exclusive);
    return into && t.app->downloadApp(exeUrl(version), *into);
  }
  void expectExecutableUnchanged(const std::string& label) const {
    EXPECT_EQ(readFile(exe), exeBytes) << label;
    EXPECT_EQ(fs::status(exe).permissions(), exeMode) << label;
  }
};

inline void expectAnswer(const AppUpdateResult& r, bool success, bool uptodate,
                         const std::string& error, const std::string& label = {}) {
  EXPECT_EQ(r.Success, success) << label;
  EXPECT_EQ(r.UptoDate, uptodate) << label;
  EXPECT_EQ(r.Error, error) << label;
}

}  // namespace vm::test
