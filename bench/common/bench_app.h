#pragma once
// An App made in-process for the content benchmarks: its executable folder and data folder
// are the bench's, its shell only counts events, its log is dropped.
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "launcher/app/app.h"

namespace vm::bench {

class BenchPlatform : public Platform {
 public:
  explicit BenchPlatform(std::string exe) : exe_(std::move(exe)) {}
  Result<std::string> executablePath() override { return exe_; }

 private:
  std::string exe_;
};

class CountingShell : public shell::ShellContext {
 public:
  void showWindow() override {}
  void hideWindow() override {}
  void reloadPage() override {}
  void emit(std::string_view, std::string) override { ++events; }
  Result<std::string> pickFolder(const std::string&, const std::string&) override {
    return std::string();
  }
  std::atomic<long> events{0};
};

class QuietLogger : public Logger {
 public:
  void write(std::string_view) override {}
};

struct BenchApp {
  std::unique_ptr<App> app;
  std::unique_ptr<CountingShell> shell = std::make_unique<CountingShell>();
};

// exeFolder holds preference.json (pointing at dataPath); servers are the content base URLs;
// `connections` files are in flight at once.
inline BenchApp makeBenchApp(const std::string& exeFolder, const std::string& dataPath,
                             const std::vector<std::string>& servers, long connections = 1) {
  std::ofstream(exeFolder + "/preference.json")
      << "{\"dataPath\":\"" << dataPath << "\",\"lang\":\"en_US\"}";
  std::string list;
  for (const auto& s : servers) list += (list.empty() ? "\"" : ",\"") + s + "\"";
  const std::string config =
      "{\"appUpdateURL\":\"http://127.0.0.1:9/\",\"appVersion\":\"1.1.73\","
      "\"dynamicInformationURL\":\"http://127.0.0.1:9/\",\"enableAppUpdate\":false,"
      "\"enableDebug\":false,\"enableGameUpdate\":true,\"gameUpdateCDN\":[" +
      list + "],\"isMainland\":true,\"sdk\":\"tamblin\"}";
  AppServices services;
  services.platform = std::make_shared<BenchPlatform>(exeFolder + "/vellmarch-launcher");
  services.logger = std::make_shared<QuietLogger>();
  NewAppInput input;
  input.configText = config;
  // BENCH_WHOLE_FILES=1: changed files are fetched whole even where they could be rebuilt.
  const char* whole = std::getenv("BENCH_WHOLE_FILES");
  const bool wholeFiles = whole && std::string(whole) == "1";
  const std::string settings = "{\"downloadConnections\":" + std::to_string(connections) +
                               (wholeFiles ? ",\"deltaUpdates\":false}" : "}");
  input.settingsText = settings;  // a view: the text lives until NewApp is done
  BenchApp b;
  auto made = NewApp(std::move(services), input);
  if (!made) {
    std::fprintf(stderr, "NewApp failed: %s\n", made.error().message.c_str());
    std::exit(1);
  }
  b.app = std::move(*made);
  // Stores the shell context; the reload it asks for means nothing to the counting shell.
  b.app->startup(*b.shell);
  return b;
}

inline double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Current resident set in KiB (from /proc), and the peak so far.
inline long residentKiB() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}
inline long peakResidentKiB() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

}  // namespace vm::bench
