#pragma once
// Which web-view runtime the window uses: the fixed one in the folder "webview2" beside the
// executable when its browser is there, else the one installed on the system, of a version
// the shell's interfaces need.
#include <functional>
#include <optional>
#include <string>

namespace vm::shell::webview2 {

inline constexpr char kMinimumRuntimeVersion[] = "94.0.992.31";

// What the machine answers; the loader's own calls on Windows, stand-ins in tests.
struct RuntimeProbe {
  std::function<bool(const std::string& path)> fileExists;
  // The version of the runtime in `folder` (nullptr: the installed one); nothing when there
  // is none there, or no loader to ask.
  std::function<std::optional<std::string>(const std::string* folder)> version;
  // Negative, 0 or positive as a is older than, the same as or newer than b.
  std::function<int(const std::string& a, const std::string& b)> compare;
};

struct RuntimeChoice {
  enum class Kind {
    Fixed,          // the fixed folder, usable
    FixedUnusable,  // the fixed folder's browser is there, but no usable runtime in it
    Installed,      // the system's runtime
    Missing,        // none installed, or only an older one
  };
  Kind kind = Kind::Missing;
  std::string folder;   // the fixed folder (Fixed, FixedUnusable)
  std::string browser;  // its msedgewebview2.exe, the path that the log names
  std::string version;  // what the runtime answered, when it did
};

// `exeFolder` is the executable's folder, `separator` the system's folder separator.
RuntimeChoice chooseRuntime(const std::string& exeFolder, char separator,
                            const RuntimeProbe& probe);

}  // namespace vm::shell::webview2
