// Drives CheckGameUpdate over a prepared game folder.
//   check_bench prepare ROOT FILES SIZE   installs FILES files of SIZE bytes with their manifests
//   check_bench quick ROOT REPEATS        check without full check, then a bare stat loop
//   check_bench full ROOT                 full check (CRC-32 of every file)
#include <httplib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "bench/common/bench_app.h"
#include "launcher/base/crc32.h"
#include "launcher/base/file.h"

namespace fs = std::filesystem;
using namespace vm;

namespace {

// Spreads the files over at most 100 folders by the last two digits of the index, so a large count
// never lands in one folder. Index 1234 gives Content/d034/f001234.pak.
std::string fileName(long i) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "Content/d%03ld/f%06ld.pak", i % 100, i);
  return buf;
}

int prepare(const std::string& root, long count, long size) {
  fs::create_directories(root + "/exe");
  GameManifest local, remote;
  local.Version = std::string(1, '1');
  remote.Version = local.Version;
  std::string block(static_cast<size_t>(size), '\0');
  for (long i = 0; i < count; ++i) {
    const std::string name = fileName(i);
    std::string path = root;
    path += "/data/game/";
    path += name;
    fs::create_directories(fs::path(path).parent_path());
    // The pattern shifts with the file index, so neighbouring files have different bytes: file 0
    // begins 0, 31, 62 and file 1 begins 1, 32, 63. It repeats for indexes 256 apart, as just the
    // low byte is kept.
    for (size_t k = 0; k < block.size(); ++k) block[k] = static_cast<char>((k * 31 + i) & 0xff);
    std::ofstream(path, std::ios::binary).write(block.data(), size);
    // The temporary stream above is destroyed at the end of its statement, which flushes and
    // closes the file. The size and modification time read here are therefore those of the
    // finished file.
    struct stat st {};
    ::stat(path.c_str(), &st);
    const uint32_t crc = crc32Update(0, block.data(), block.size());
    // The last field is the modification time in whole seconds. The installed manifest records the
    // time on this disk, while the remote one carries 0; name, CRC and size are the same in both.
    local.Paks.push_back({name, crc, size, st.st_mtim.tv_sec});
    remote.Paks.push_back({name, crc, size, 0});
  }
  std::ofstream(root + "/data/manifest.json") << encodeManifest(local);
  std::ofstream(root + "/remote-manifest.json") << encodeManifest(remote);
  return 0;
}

// Serves one fixed manifest on loopback from its own thread. The constructor returns only when the
// server is running, so a request made right after it is not refused. The destructor stops the
// server first, which lets the listening call return and the join finish.
struct Served {
  httplib::Server server;
  std::thread thread;
  int port = 0;
  explicit Served(std::string manifest) {
    server.Get("/PC/manifest.json",
               [m = std::move(manifest)](const httplib::Request&, httplib::Response& res) {
                 res.set_content(m, "application/json");
               });
    // Binding happens before the thread starts, so the port is known by the time base() can be
    // called.
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~Served() {
    server.stop();
    thread.join();
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port) + "/PC/"; }
};

// Sorts its own copy, so the caller's samples keep their order. It needs at least one sample, and
// an even count yields the upper middle: 1, 2, 3, 4 gives 3.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

int run(const std::string& root, bool full, int repeats) {
  auto text = file::readWhole(root + "/remote-manifest.json", kMaxManifestBytes);
  if (!text) return std::fprintf(stderr, "no prepared folder\n"), 1;
  // Declared before the App, so it is destroyed after it and the manifest stays reachable for the
  // App's whole life.
  Served served(*text);
  auto b = bench::makeBenchApp(root + "/exe", root + "/data", {served.base()});
  auto remote = readManifest(*text);

  std::vector<double> check, stats;
  for (int r = 0; r < repeats; ++r) {
    const auto start = std::chrono::steady_clock::now();
    const auto result = b.app->CheckGameUpdate(full);
    check.push_back(bench::secondsSince(start));
    // The two manifests describe the same files, so an error or a non-zero size means the timing
    // is not that of an up-to-date folder, and the run ends with 1.
    if (!result.Error.empty() || result.TotalUpdateSize != 0)
      return std::fprintf(stderr, "check found work: %s %lld\n", result.Error.c_str(),
                          static_cast<long long>(result.TotalUpdateSize)),
             1;
    // A full check has no stat baseline; stats stays empty and is read only in the quick report.
    if (full) continue;
    // The baseline: one stat per installed file, over the same full paths.
    const auto s0 = std::chrono::steady_clock::now();
    long ok = 0;
    for (const auto& p : remote->Paks) {
      struct stat st {};
      const std::string path = root + "/data/game/" + p.Name;
      ok += ::stat(path.c_str(), &st) == 0;
    }
    stats.push_back(bench::secondsSince(s0));
    // A failed stat would make the baseline cover fewer files than the check, so no ratio is
    // printed then.
    if (ok != static_cast<long>(remote->Paks.size())) return 1;
  }
  // For the reader of the figures: what parsing one manifest costs of the check.
  std::vector<double> parse;
  for (int r = 0; r < repeats; ++r) {
    const auto p0 = std::chrono::steady_clock::now();
    (void)readManifest(*text);
    parse.push_back(bench::secondsSince(p0));
  }
  std::printf("manifest_bytes %zu\nparse_one_manifest_ms %.3f\n", text->size(),
              median(parse) * 1e3);
  if (full) {
    std::printf("full_check_seconds %.4f\n", median(check));
  } else {
    // The ratio divides the two medians rather than taking a median of per-round ratios: a 6 ms
    // check over a 4 ms loop prints 1.500.
    std::printf("files %zu\ncheck_ms %.3f\nstat_loop_ms %.3f\nratio_check_over_stat %.3f\n",
                remote->Paks.size(), median(check) * 1e3, median(stats) * 1e3,
                median(check) / median(stats));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "prepare" && argc == 5)
    return prepare(argv[2], std::stol(argv[3]), std::stol(argv[4]));
  if (mode == "quick" && argc == 4) return run(argv[2], false, std::stoi(argv[3]));
  if (mode == "full" && argc == 3) return run(argv[2], true, 1);
  std::fprintf(stderr, "usage: check_bench prepare ROOT FILES SIZE | quick ROOT N | full ROOT\n");
  return 2;
}
