// Drives UpdateGame against a content origin (nginx, started by the run script).
//   download_bench publish ORIGIN FILES SIZE   writes FILES files of SIZE bytes and the manifest
//                                              under ORIGIN/PC (path offset "v1")
//   download_bench port                        a loopback port free at this moment
//   download_bench update WORK BASE [KIB]      check + update into WORK/data from BASE, with a
//                                              speed limit of KIB KiB/s when given
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "bench/common/bench_app.h"
#include "launcher/base/crc32.h"

namespace fs = std::filesystem;
using namespace vm;

namespace {

// The files go into PC/v1 and the manifest into PC, one level above; PathOffset carries the folder
// name that joins the two. The manifest is written last, once every CRC is known.
int publish(const std::string& origin, long count, long long size) {
  const std::string dir = origin + "/PC/v1";
  fs::create_directories(dir);
  GameManifest m;
  m.Version = "2";
  m.PathOffset = "v1";
  std::vector<char> chunk(1 << 20);
  for (long i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "f%05ld.pak", i);
    std::ofstream out(dir + "/" + name, std::ios::binary);
    uint32_t crc = 0;
    // Each file starts its generator from its own index, so the same arguments publish the same
    // bytes again. File 0 starts from 7 and file 1 from 2654435768; the multiplication wraps at 32
    // bits.
    uint32_t x = static_cast<uint32_t>(i) * 2654435761u + 7;
    for (long long left = size; left > 0;) {
      // The content is made in pieces of at most 1 MiB, so memory use does not grow with the file
      // size. A file of 2.5 MiB takes two full pieces and one half piece.
      const size_t n = static_cast<size_t>(std::min<long long>(left, chunk.size()));
      for (size_t k = 0; k < n; k += 4) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // The last word is cut to what remains of the piece: with n = 10, the steps at 0, 4 and 8
        // copy 4, 4 and 2 bytes.
        std::memcpy(&chunk[k], &x, std::min<size_t>(4, n - k));
      }
      out.write(chunk.data(), static_cast<std::streamsize>(n));
      // Feeding the previous value back in makes this the CRC of the whole file, not of the last
      // piece.
      crc = crc32Update(crc, chunk.data(), n);
      left -= static_cast<long long>(n);
    }
    m.Paks.push_back({name, crc, size, 0});
  }
  std::ofstream(origin + "/PC/manifest.json") << encodeManifest(m);
  return 0;
}

// The address is zeroed and its port left at 0, which asks the kernel to choose a free one;
// getsockname then reads the choice back, in network byte order.
int freePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    return 1;
  std::printf("%d\n", ntohs(addr.sin_port));
  ::close(fd);
  return 0;
}

// The process's counters: bytes written (all writes, and those bound for the disk) and CPU.
struct Counters {
  long long wchar = 0, writeBytes = 0;
  double cpuSeconds = 0;
};
Counters counters() {
  Counters c;
  std::ifstream io("/proc/self/io");
  // The file holds pairs of a name with its colon and a number, so reading word by word is enough.
  // If it cannot be opened, the loop does not run and both byte counts stay 0.
  for (std::string key; io >> key;) {
    long long v = 0;
    io >> v;
    if (key == "wchar:") c.wchar = v;
    if (key == "write_bytes:") c.writeBytes = v;
  }
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  // User and system time are added over all threads of the process, so work on download threads
  // counts too. Seconds 1 + 2 with microseconds 300000 + 900000 make 4.2.
  c.cpuSeconds = static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
                 static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  return c;
}

int update(const std::string& work, const std::string& base, long limit) {
  fs::create_directories(work + "/exe");
  fs::create_directories(work + "/data");
  auto b = bench::makeBenchApp(work + "/exe", work + "/data", {base});
  // The check runs before the timer starts, and its TotalUpdateSize is the byte count from which
  // the speed is worked out below.
  const auto check = b.app->CheckGameUpdate(false);
  if (!check.Error.empty()) return std::fprintf(stderr, "check: %s\n", check.Error.c_str()), 1;
  if (limit > 0) {
    b.app->SetEnableSpeedLimit(true);
    b.app->SetMaxDownloadSpeed(limit);
  }
  // Read after the check, so the idle figure includes what the check left in memory.
  const long idle = bench::residentKiB();
  const Counters before = counters();
  const auto start = std::chrono::steady_clock::now();
  const auto r = b.app->UpdateGame();
  const double seconds = bench::secondsSince(start);
  // Taken before the manifest is read back, so the CPU and byte differences do not include that
  // parsing.
  const Counters after = counters();
  if (r.IsFailed) return std::fprintf(stderr, "update: %s\n", r.Data.c_str()), 1;
  std::ifstream stored(work + "/data/manifest.json");
  const std::string text((std::istreambuf_iterator<char>(stored)),
                         std::istreambuf_iterator<char>());
  const auto manifest = readManifest(text);
  // Falls back to 1 when the manifest is unreadable or empty, which keeps the per-file division
  // defined.
  const double files =
      manifest && !manifest->Paks.empty() ? static_cast<double>(manifest->Paks.size()) : 1.0;
  // The speed is in MiB: 10485760 bytes in 2 seconds print as 5.0. The peak is the highest of the
  // whole process so far, check included.
  std::printf(
      "bytes %lld\nseconds %.4f\nMiBps %.1f\nidle_rss_KiB %ld\npeak_rss_KiB %ld\n"
      "written_bytes %lld\nwrite_bytes %lld\ncpu_ms_per_file %.4f\n",
      static_cast<long long>(check.TotalUpdateSize), seconds,
      static_cast<double>(check.TotalUpdateSize) / seconds / (1 << 20), idle,
      bench::peakResidentKiB(), after.wchar - before.wchar, after.writeBytes - before.writeBytes,
      (after.cpuSeconds - before.cpuSeconds) * 1000 / files);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "port") return freePort();
  if (mode == "publish" && argc == 5)
    return publish(argv[2], std::stol(argv[3]), std::stoll(argv[4]));
  if (mode == "update" && (argc == 4 || argc == 5))
    return update(argv[2], argv[3], argc == 5 ? std::stol(argv[4]) : 0);
  std::fprintf(stderr, "usage: download_bench publish ORIGIN N SIZE | update WORK BASE [KIB]\n");
  return 2;
}
