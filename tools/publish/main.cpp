// publish: makes the content tree a content server publishes, and sample games to try it with.
//
//   publish --game <folder> --version <v> --path-offset <p> --out <root>
//   publish sample-game --out <folder> --files N --size BYTES [--seconds S]
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "launcher/base/arguments.h"

#include "tools/publish/content_tree.h"
#include "tools/publish/sample_game.h"

namespace {

// Printed on stdout when asked for, and on stderr after an option error or when no argument is
// given.
constexpr const char* kUsage =
    "usage:\n"
    "  publish --game <folder> --version <v> --path-offset <p> --out <root>\n"
    "      writes <root>/manifest.json and the game's files under <root>/<p>/\n"
    "  publish sample-game --out <folder> --files N --size BYTES [--seconds S]\n"
    "      makes a sample game: N data files of BYTES each and a Game.exe that runs S seconds\n";

// Answers the exit status 1, so a caller can report and leave in one step with `return fail(...)`.
// The newline is added here.
int fail(const std::string& message) {
  std::fprintf(stderr, "publish: %s\n", message.c_str());
  return 1;
}

// "--key value" pairs; anything else is an error. Only the keys in `allowed` are accepted.
bool parseOptions(const std::vector<std::string>& args, size_t first,
                  std::initializer_list<std::string> allowed,
                  std::map<std::string, std::string>& out, std::string& error) {
  // Takes two words per step, and a value is taken as it stands even when it looks like an option:
  // `--out --files 3` stores "--files" under "--out" and then stops at "3" as an unknown option.
  for (size_t i = first; i < args.size(); i += 2) {
    const std::string& key = args[i];
    if (std::find(allowed.begin(), allowed.end(), key) == allowed.end()) {
      error = "unknown option " + key;
      return false;
    }
    if (i + 1 >= args.size()) {
      error = key + " needs a value";
      return false;
    }
    // A repeated key keeps its last value.
    out[key] = args[i + 1];
  }
  return true;
}

// Leaves `out` as it was on failure. The digits-only test comes first because strtoll alone would
// also take leading spaces and a sign, such as " -5".
bool parseCount(const std::string& text, int64_t& out) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  // strtoll sets errno on overflow but does not clear it on success, so an old value would refuse
  // a good number. 9223372036854775808, one past the largest, ends here as false.
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0') return false;
  out = v;
  return true;
}

int sampleGame(const std::vector<std::string>& args) {
  std::map<std::string, std::string> o;
  std::string error;
  // Starts at 1 because args[0] is the word "sample-game"; contentTree has no such word and starts
  // at 0.
  if (!parseOptions(args, 1, {"--out", "--files", "--size", "--seconds"}, o, error))
    return fail(error + "\n" + kUsage);
  for (const char* key : {"--out", "--files", "--size"})
    if (!o.count(key)) return fail(std::string(key) + " is required\n" + kUsage);
  vm::publish::SampleOptions s;
  s.outFolder = o["--out"];
  // Begins with the default from SampleOptions, so leaving out --seconds keeps it. It is 64 bits
  // wide for parseCount, and the limit of 86400 lets it fit the int below.
  int64_t seconds = s.seconds;
  if (!parseCount(o["--files"], s.files)) return fail("--files must be a whole number");
  if (!parseCount(o["--size"], s.sizeBytes)) return fail("--size must be a whole number of bytes");
  if (o.count("--seconds") && (!parseCount(o["--seconds"], seconds) || seconds > 86400))
    return fail("--seconds must be a whole number up to 86400");
  s.seconds = static_cast<int>(seconds);
  if (auto ok = vm::publish::makeSampleGame(s); !ok) return fail(ok.error().message);
  std::printf("sample game in %s: Game.exe and %lld files of %lld bytes\n", s.outFolder.c_str(),
              static_cast<long long>(s.files), static_cast<long long>(s.sizeBytes));
  return 0;
}

int contentTree(const std::vector<std::string>& args) {
  std::map<std::string, std::string> o;
  std::string error;
  if (!parseOptions(args, 0, {"--game", "--version", "--path-offset", "--out"}, o, error))
    return fail(error + "\n" + kUsage);
  for (const char* key : {"--game", "--version", "--path-offset", "--out"})
    if (!o.count(key)) return fail(std::string(key) + " is required\n" + kUsage);
  // Filled by position from four strings, so a swapped pair would still compile.
  vm::publish::TreeOptions t{o["--game"], o["--version"], o["--path-offset"], o["--out"]};
  auto manifest = vm::publish::buildContentTree(t);
  if (!manifest) return fail(manifest.error().message);
  int64_t bytes = 0;
  for (const auto& p : manifest->Paks) bytes += p.SizeInBytes;
  std::printf("version %s: %zu files, %lld bytes, manifest %s/manifest.json\n",
              manifest->Version.c_str(), manifest->Paks.size(), static_cast<long long>(bytes),
              t.outRoot.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // UTF-8 whatever the system's code page, so folders of any name reach the file layer intact.
  const std::vector<std::string> args = vm::programArguments(argc, argv);
  // Help that was asked for is a success (0); an empty command line is a usage error (2).
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    std::fputs(kUsage, args.empty() ? stderr : stdout);
    return args.empty() ? 2 : 0;
  }
  if (args[0] == "sample-game") return sampleGame(args);
  // Any other first word ends up here, so a mistyped command such as "sampel-game" is reported by
  // parseOptions as an unknown option.
  return contentTree(args);
}
