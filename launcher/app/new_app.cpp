/*
 * Builds the App at start-up and saves its preferences. NewApp finds the executable's folder
 * first, because the side files are looked up there, then filters the arguments, decodes the
 * config and settings, settles the data folder and language, and last resumes a data folder move.
 * Only a missing executable path or an undecodable config stops it; trouble with the settings
 * text, debug.json or preference.json is passed over.
 */
#include <filesystem>

#include "launcher/app/app.h"
#include "launcher/app/data_folder.h"
#include "launcher/base/file.h"
#include "launcher/base/path.h"
#include "launcher/utils/self_replace.h"

namespace vm {

namespace fs = std::filesystem;

namespace {

// Files beside the executable are the player's; anything this large is not one of ours.
constexpr size_t kMaxSideFile = 1 << 20;

std::vector<std::string> filterGameArgs(const std::vector<std::string>& args) {
  std::vector<std::string> kept;
  for (const auto& a : args) {
    // Exact, case-sensitive searches: "-FeatreLevelES31" (sic) and "-channelid=".
    if (a.find("-FeatreLevelES31") != std::string::npos) continue;
    // A match anywhere in the argument counts, so "--channelid=7" is dropped as well.
    if (a.find("-channelid=") != std::string::npos) continue;
    kept.push_back(a);
  }
  return kept;
}

void addGclidArg(const std::string& exePath, std::vector<std::string>& args) {
  const std::string path = path::join(exePath, "gclid");
  // No file means no argument at all, while an unreadable one still adds a bare "-gclid=".
  if (file::absent(path)) return;
  // A read error (or an absurdly large file) counts as empty content.
  auto content = file::readWhole(path, 64 * 1024);
  std::string value = content ? *content : std::string();
  // Cuts at the last dot: "abc.1.txt" becomes "abc.1", and text without a dot stays whole.
  if (auto dot = value.rfind('.'); dot != std::string::npos) value.resize(dot);
  args.push_back("-gclid=" + value);
}

// Creates the folder (errors ignored: the status query decides). A folder that is already
// there keeps its permission bits.
bool ensureFolder(const std::string& path) {
  // An empty path fails here without touching the disk, which sends NewApp to the default folder.
  if (path.empty()) return false;
  (void)file::makeFolders(path);
  return file::status(path).ok();
}

}  // namespace

// The callbacks capture this, so the App must stay at one address; NewApp therefore creates it in
// a unique_ptr before anything else.
App::App(AppServices s)
    : services(std::move(s)),
      gameUpdate({services, config_, preference, quitting,
                  [this](std::string_view name, std::string payloadJson) {
                    // An event raised while context() gives null is dropped, not queued.
                    if (auto* c = context()) c->emit(name, std::move(payloadJson));
                  },
                  [this] { stopProtectService(); }, settings}) {}

std::string App::getDefaultLanguage() {
  // The first matching row wins, so "zh-CN" must stand before "zh-", which would turn it into
  // zh_TW. The user's languages are tried in their order: "pt-BR" then "fr-FR" gives fr_FR.
  static constexpr std::pair<std::string_view, std::string_view> kTable[] = {
      {"zh-CN", "zh_CN"}, {"zh-", "zh_TW"}, {"en-", "en_US"}, {"ja-", "ja_JP"}, {"ko-", "ko_KR"},
      {"es-", "es_ES"},   {"fr-", "fr_FR"}, {"th-", "th_TH"}, {"id-", "id_ID"}, {"de-", "de_DE"}};
  auto names = services.platform->preferredLanguages();
  if (!names) return "en_US";
  for (const auto& name : *names)
    for (const auto& [pattern, code] : kTable)
      if (name.find(pattern) != std::string::npos) return std::string(code);
  return "en_US";
}

Result<std::unique_ptr<App>> NewApp(AppServices services, const NewAppInput& input) {
  auto app = std::make_unique<App>(std::move(services));

  auto exe = app->services.platform->executablePath();
  if (!exe) {
    app->log("NewApp get executable path" + exe.error().message);
    return makeError("NewApp get executable path" + exe.error().message);
  }
  app->exePath = path::toUtf8(path::fromUtf8(*exe).parent_path());

  app->extendArgs = filterGameArgs(input.args);
  addGclidArg(app->exePath, app->extendArgs);

  if (auto r = json::readInto(input.configText, app->config_, json::Mode::Strict); !r) {
    app->log("NewApp read config" + r.error().message);
    return makeError("NewApp read config" + r.error().message);
  }
  (void)json::readInto(input.settingsText, app->settings, json::Mode::Lenient);

  // Decided by the config text alone, before debug.json is read, so that file cannot switch itself
  // on.
  if (app->config.EnableDebug) {
    const std::string version = app->config.AppVersion;
    if (auto text = file::readWhole(path::join(app->exePath, "debug.json"), kMaxSideFile)) {
      (void)json::readInto(*text, app->config_, json::Mode::Lenient);
      (void)json::readInto(*text, app->settings, json::Mode::Lenient);
    }
    app->config_.AppVersion = version;  // the version never comes from debug.json
  }
  // Set after both reads into settings, so neither the settings text nor debug.json can replace
  // the roots.
  app->settings.publisherRoots = builtinPublisherRoots();
  selfreplace::removeLeftovers(*exe);  // old executables set aside by an earlier self-update

  Preference pref;
  // Set before decoding, so a preference.json without a data path keeps this default.
  pref.DataPath = path::join(app->exePath, "data");
  if (auto text = file::readWhole(path::join(app->exePath, "preference.json"), kMaxSideFile))
    (void)json::readInto(*text, pref, json::Mode::Lenient);

  // A stored folder that cannot be reached or made is replaced by the default one, and start-up
  // goes on whatever the second attempt gives.
  if (!ensureFolder(pref.DataPath)) {
    pref.DataPath = path::join(app->exePath, "data");
    ensureFolder(pref.DataPath);
  }
  // A launcher killed in the middle of a write leaves its temporary file behind.
  (void)file::removeStaleTemporaries(path::join(app->exePath, "preference.json"));
  (void)file::removeStaleTemporaries(DataFolder(pref.DataPath).manifest());
  // A stored language wins; the platform is asked only when there is none and the config is not
  // for the mainland.
  if (pref.Lang.empty()) pref.Lang = app->config.IsMainland ? "zh_CN" : app->getDefaultLanguage();
  app->preference.replace(std::move(pref));
  app->resumeDataDirMove();
  return app;
}

Result<void> App::savePreferences() {
  // A process killed during the replacement can leave a temporary file, which the next NewApp
  // removes.
  return file::replaceAtomically(path::join(exePath, "preference.json"),
                                 json::write(preference.snapshot()));
}

bool App::SetEnableSpeedLimit(bool value) {
  return preference.setEnableSpeedLimit(value);
}
int64_t App::SetMaxDownloadSpeed(int64_t value) {
  return preference.setMaxDownloadSpeed(value);
}
std::string App::SetLanguage(std::string code) {
  return preference.setLang(std::move(code));
}

}  // namespace vm
