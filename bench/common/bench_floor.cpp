// The floors: the same work as the launcher's, done by the simplest fast loop. The file list is
// read untimed; "seconds" times the loop alone.
//   bench_floor stat GAME MANIFEST        one thread: the folder opened once, fstatat of every
//                                        entry's relative name, size and mtime compared
//   bench_floor crc GAME MANIFEST         one thread: every entry read in 1 MiB blocks into
//                                        libdeflate's CRC-32, compared with the manifest
//   bench_floor write FOLDER COUNT SIZE   COUNT files of SIZE bytes written from memory in
//                                        128 KiB blocks (the launcher's block), then removed
//   bench_floor write-sync FOLDER COUNT SIZE
//                                        the same, and each file's data flushed to the disk
//                                        (fdatasync) once all are written, inside the timing
//   bench_floor write-back-sync FOLDER COUNT SIZE
//                                        the same, with every finished 8 MiB of a file sent to
//                                        the disk as it is written (sync_file_range), as the
//                                        launcher sends its own
//   bench_floor fetch PREFIX MANIFEST OUT one libcurl easy handle reused (keep-alive) fetching
//                                        PREFIX + every entry's name into OUT/name
#include <curl/curl.h>
#include <fcntl.h>
#include <libdeflate.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "launcher/base/file.h"
#include "launcher/manifest/read.h"

namespace fs = std::filesystem;
using namespace vm;

namespace {

using Clock = std::chrono::steady_clock;

int fail(const std::string& what) {
  std::fprintf(stderr, "bench_floor: %s\n", what.c_str());
  return 1;
}

int report(Clock::time_point start, long long bytes) {
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("seconds %.6f\nbytes %lld\n", seconds, bytes);
  return 0;
}

int statLoop(const std::string& game, const ManifestListing& m) {
  const auto start = Clock::now();
  const int dir = ::open(game.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return fail("cannot open " + game);
  long changed = 0;
  std::string name;  // the entry's name with its NUL, in one buffer for every call
  for (const auto& p : m.Paks) {
    name.assign(p.Name);
    struct stat st {};
    changed += ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
               st.st_size != p.SizeInBytes || st.st_mtim.tv_sec != p.FastVerify;
  }
  ::close(dir);
  if (changed != 0) return fail(std::to_string(changed) + " files differ from the manifest");
  return report(start, 0);
}

int crcLoop(const std::string& game, const ManifestListing& m) {
  constexpr size_t kBuffer = 1 << 20;
  std::unique_ptr<unsigned char[]> buf(new unsigned char[kBuffer]);
  long long bytes = 0;
  long wrong = 0;
  const auto start = Clock::now();
  for (const auto& p : m.Paks) {
    const std::string path = game + "/" + std::string(p.Name);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail("cannot open " + std::string(p.Name));
    uint32_t crc = 0;
    for (ssize_t n; (n = ::read(fd, buf.get(), kBuffer)) > 0;) {
      crc = libdeflate_crc32(crc, buf.get(), static_cast<size_t>(n));
      bytes += n;
    }
    ::close(fd);
    wrong += crc != p.CRC;
  }
  if (wrong != 0) return fail(std::to_string(wrong) + " files have another CRC");
  return report(start, bytes);
}

int writeLoop(const std::string& folder, long count, long long size, bool flushAtEnd,
              bool writeBack) {
  constexpr size_t kBlock = 131072;
  constexpr long long kWriteBackPiece = 8 << 20;
  std::vector<char> block(kBlock, '\x5a');
  std::vector<std::string> names;
  for (long i = 0; i < count; ++i) names.push_back(folder + "/floor-" + std::to_string(i));
  std::vector<int> fds;
  const auto start = Clock::now();
  for (const auto& name : names) {
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return fail("cannot create " + name);
    for (long long left = size; left > 0;) {
      const auto n = static_cast<size_t>(std::min<long long>(left, kBlock));
      if (::write(fd, block.data(), n) != static_cast<ssize_t>(n)) return fail("write " + name);
      left -= static_cast<long long>(n);
      const long long done = size - left;
      if (writeBack && done % kWriteBackPiece == 0)
        ::sync_file_range(fd, done - kWriteBackPiece, kWriteBackPiece, SYNC_FILE_RANGE_WRITE);
    }
    if (flushAtEnd) {
      fds.push_back(fd);
    } else {
      ::close(fd);
    }
  }
  for (const int fd : fds) {
    if (::fdatasync(fd) != 0) return fail("fdatasync");
    ::close(fd);
  }
  report(start, size * count);
  for (const auto& name : names) ::unlink(name.c_str());
  return 0;
}

size_t toFile(char* data, size_t size, size_t count, void* fd) {
  const size_t n = size * count;
  return ::write(*static_cast<int*>(fd), data, n) == static_cast<ssize_t>(n) ? n : 0;
}

int fetchLoop(const std::string& prefix, const ManifestListing& m, const std::string& out) {
  for (const auto& p : m.Paks)
    fs::create_directories(fs::path(out + "/" + std::string(p.Name)).parent_path());
  curl_global_init(CURL_GLOBAL_DEFAULT);
  CURL* easy = curl_easy_init();
  int fd = -1;
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, toFile);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &fd);
  curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
  long long bytes = 0;
  const auto start = Clock::now();
  for (const auto& p : m.Paks) {
    const std::string path = out + "/" + std::string(p.Name);
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return fail("cannot create " + path);
    curl_easy_setopt(easy, CURLOPT_URL, (prefix + std::string(p.Name)).c_str());
    const CURLcode code = curl_easy_perform(easy);
    ::close(fd);
    if (code != CURLE_OK) return fail(std::string(p.Name) + ": " + curl_easy_strerror(code));
    bytes += p.SizeInBytes;
  }
  report(start, bytes);
  curl_easy_cleanup(easy);
  curl_global_cleanup();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if ((mode == "write" || mode == "write-sync" || mode == "write-back-sync") && argc == 5)
    return writeLoop(argv[2], std::stol(argv[3]), std::stoll(argv[4]), mode != "write",
                     mode == "write-back-sync");
  const bool listed = (mode == "stat" || mode == "crc") && argc == 4;
  if (!listed && !(mode == "fetch" && argc == 5))
    return fail(
        "usage: bench_floor stat|crc GAME MANIFEST | write|write-sync|write-back-sync FOLDER COUNT "
        "SIZE | "
        "fetch PREFIX MANIFEST OUT");
  auto m = readManifestFile(argv[3]);
  if (!m) return fail(m.error().message);
  if (mode == "stat") return statLoop(argv[2], *m);
  if (mode == "crc") return crcLoop(argv[2], *m);
  return fetchLoop(argv[2], *m, argv[4]);
}
