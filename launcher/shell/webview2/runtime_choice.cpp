/*
 * Picks the runtime by asking the probe for a file, a version and a comparison, in that order.
 * Once the fixed folder's browser exists, the installed runtime is not considered, even if the
 * fixed one proves unusable.
 */
#include "launcher/shell/webview2/runtime_choice.h"

namespace vm::shell::webview2 {

RuntimeChoice chooseRuntime(const std::string& exeFolder, char separator,
                            const RuntimeProbe& probe) {
  RuntimeChoice choice;
  const std::string folder = exeFolder + separator + "webview2";
  const std::string browser = folder + separator + "msedgewebview2.exe";
  const bool fixed = probe.fileExists(browser);
  if (fixed) {
    choice.folder = folder;
    choice.browser = browser;
  }
  const auto version = probe.version(fixed ? &folder : nullptr);
  if (version) choice.version = *version;
  // Without a version the comparison is skipped, so the probe's compare is not called.
  const bool usable = version && probe.compare(*version, kMinimumRuntimeVersion) >= 0;
  using Kind = RuntimeChoice::Kind;
  choice.kind = fixed ? (usable ? Kind::Fixed : Kind::FixedUnusable)
                      : (usable ? Kind::Installed : Kind::Missing);
  return choice;
}

}  // namespace vm::shell::webview2
