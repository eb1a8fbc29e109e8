// The launcher's side of the content cases: the App made in-process against a content server.
//   bench_launcher update WORK BASE [KIB [CONNECTIONS]]
//                                          check + update into WORK/data from BASE, with a
//                                          speed limit of KIB KiB/s when given (0: none) and
//                                          CONNECTIONS files in flight (1 by default)
//   bench_launcher check WORK BASE fast|full
//                                          a check of what WORK/data holds; it must find no work
// Prints "key value" lines; "seconds" times the update or the check alone.
#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "bench/common/bench_app.h"
#include "launcher/base/file.h"
#include "launcher/manifest/read.h"

namespace fs = std::filesystem;
using namespace vm;

namespace {

// The process's counters: bytes written (all writes, and those bound for the disk) and CPU.
struct Counters {
  long long wchar = 0, writeBytes = 0;
  double cpuSeconds = 0;
};

Counters counters() {
  Counters c;
  std::ifstream io("/proc/self/io");
  for (std::string key; io >> key;) {
    long long v = 0;
    io >> v;
    if (key == "wchar:") c.wchar = v;
    if (key == "write_bytes:") c.writeBytes = v;
  }
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  c.cpuSeconds = static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
                 static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  return c;
}

// Starts the peak resident figure (VmHWM) afresh, so it tells the update's peak alone.
void resetPeakResident() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

bench::BenchApp appFor(const std::string& work, const std::string& base, long connections = 1) {
  fs::create_directories(work + "/exe");
  fs::create_directories(work + "/data");
  return bench::makeBenchApp(work + "/exe", work + "/data", {base}, connections);
}

int update(const std::string& work, const std::string& base, long limit, long connections) {
  auto b = appFor(work, base, connections);
  resetPeakResident();
  const long checkIdle = bench::residentKiB();
  const auto check = b.app->CheckGameUpdate(false);
  const long checkPeak = bench::peakResidentKiB();
  if (!check.Error.empty()) return std::fprintf(stderr, "check: %s\n", check.Error.c_str()), 1;
  if (limit > 0) {
    b.app->SetEnableSpeedLimit(true);
    b.app->SetMaxDownloadSpeed(limit);
  }
  resetPeakResident();
  const long idle = bench::residentKiB();
  const Counters before = counters();
  const auto start = std::chrono::steady_clock::now();
  const auto r = b.app->UpdateGame();
  const double seconds = bench::secondsSince(start);
  const Counters after = counters();
  // Taken before the manifest is read back below: that read is the bench's, not the update's.
  const long peak = bench::peakResidentKiB();
  if (r.IsFailed) return std::fprintf(stderr, "update: %s\n", r.Data.c_str()), 1;
  // Every file of the published tree is new to this data folder, so the stored manifest counts
  // the files the update fetched.
  const auto manifest = readManifestFile(work + "/data/manifest.json");
  const double files =
      manifest && !manifest->Paks.empty() ? static_cast<double>(manifest->Paks.size()) : 1.0;
  // The payload as the page cache holds it: a file dirties whole pages, so a 1 KiB file costs
  // 4 KiB of write_bytes however it is written.
  long long pageBytes = 0;
  if (manifest)
    for (const auto& p : manifest->Paks) pageBytes += (p.SizeInBytes + 4095) / 4096 * 4096;
  std::printf(
      "bytes %lld\nfiles %.0f\nseconds %.6f\nidle_rss_KiB %ld\npeak_rss_KiB %ld\n"
      "check_idle_rss_KiB %ld\ncheck_peak_rss_KiB %ld\n"
      "page_bytes %lld\nwritten_bytes %lld\nwrite_bytes %lld\ncpu_ms_per_file %.5f\n",
      static_cast<long long>(check.TotalUpdateSize), files, seconds, idle, peak, checkIdle,
      checkPeak, pageBytes, after.wchar - before.wchar, after.writeBytes - before.writeBytes,
      (after.cpuSeconds - before.cpuSeconds) * 1000 / files);
  return 0;
}

int check(const std::string& work, const std::string& base, bool full) {
  auto b = appFor(work, base);
  const auto start = std::chrono::steady_clock::now();
  const auto r = b.app->CheckGameUpdate(full);
  const double seconds = bench::secondsSince(start);
  if (!r.Error.empty() || r.TotalUpdateSize != 0)
    return std::fprintf(stderr, "the check found work: %s %lld\n", r.Error.c_str(),
                        static_cast<long long>(r.TotalUpdateSize)),
           1;
  std::printf("seconds %.6f\n", seconds);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "update" && argc >= 4 && argc <= 6)
    return update(argv[2], argv[3], argc >= 5 ? std::stol(argv[4]) : 0,
                  argc == 6 ? std::stol(argv[5]) : 1);
  if (mode == "check" && argc == 5) return check(argv[2], argv[3], std::string(argv[4]) == "full");
  std::fprintf(stderr,
               "usage: bench_launcher update WORK BASE [KIB [CONNECTIONS]] | check WORK BASE "
               "fast|full\n");
  return 2;
}
