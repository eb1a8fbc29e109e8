#pragma once
// The launcher's fixed settings: the Config record the page sees, and the build settings that
// stay in the backend. Both are compiled in from the build configuration.
#include <string>
#include <string_view>
#include <vector>

#include "launcher/base/json.h"
#include "launcher/base/result.h"

namespace vm {

struct Config {
  std::string AppVersion;
  bool EnableAppUpdate = false;
  std::string AppUpdateURL;
  std::string DynamicInformationURL;
  bool EnableDebug = false;
  bool EnableGameUpdate = false;
  json::List<std::string> GameUpdateCDN;
  bool IsMainland = false;
  std::string SDKChannel;
};

// Settings of the build that never cross to the page.
struct BuildSettings {
  std::string heronMainlandURL;       // analytics endpoint of the mainland edition
  std::string heronInternationalURL;  // analytics endpoint of the overseas edition
  // The program that starts the game where it is a Windows program and the system does not
  // run one by itself: a path, or a name looked up on PATH; empty looks for "wine".
  std::string compatibilityRunner;
  // Files in flight at once during a game update, 1 to 16; 1 fetches one file after another.
  int64_t downloadConnections = 1;
  // PEM texts of the roots a launcher update may chain to besides the system store. Compiled
  // in only: no JSON key, so debug.json cannot change them.
  std::vector<std::string> publisherRoots;
  // Changed files are rebuilt from the blocks their old copies hold where the server has indexes.
  bool deltaUpdates = true;
};

// The texts compiled in from LAUNCHER_CONFIG and its settings file.
std::string_view builtinConfigText();
std::string_view builtinSettingsText();
std::vector<std::string> builtinPublisherRoots();

}  // namespace vm

template <>
struct vm::json::Schema<vm::Config> {
  static constexpr auto fields = std::make_tuple(
      field("appVersion", &Config::AppVersion), field("enableAppUpdate", &Config::EnableAppUpdate),
      field("appUpdateURL", &Config::AppUpdateURL),
      field("dynamicInformationURL", &Config::DynamicInformationURL),
      field("enableDebug", &Config::EnableDebug),
      field("enableGameUpdate", &Config::EnableGameUpdate),
      field("gameUpdateCDN", &Config::GameUpdateCDN), field("isMainland", &Config::IsMainland),
      field("sdk", &Config::SDKChannel));
};

template <>
struct vm::json::Schema<vm::BuildSettings> {
  static constexpr auto fields =
      std::make_tuple(field("heronMainlandURL", &BuildSettings::heronMainlandURL),
                      field("heronInternationalURL", &BuildSettings::heronInternationalURL),
                      field("compatibilityRunner", &BuildSettings::compatibilityRunner),
                      field("deltaUpdates", &BuildSettings::deltaUpdates),
                      field("downloadConnections", &BuildSettings::downloadConnections));
};
