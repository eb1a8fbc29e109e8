#include <cstdlib>
#include <string>

#include "launcher/base/environment.h"
#include "launcher/utils/platform.h"

namespace vm {

namespace {

// "zh_CN.UTF-8@x" -> "zh-CN"; C and POSIX are no language.
std::string localeToLanguageName(std::string locale) {
  if (auto at = locale.find('@'); at != std::string::npos) locale.resize(at);
  if (auto dot = locale.find('.'); dot != std::string::npos) locale.resize(dot);
  if (locale.empty() || locale == "C" || locale == "POSIX") return {};
  for (char& c : locale)
    if (c == '_') c = '-';
  return locale;
}

}  // namespace

Result<std::vector<std::string>> Platform::preferredLanguages() {
  std::vector<std::string> names;
  // LANGUAGE is a colon list that outranks the locale, as gettext reads it.
  if (const auto list = environmentVariable("LANGUAGE"); list && !list->empty()) {
    const std::string& all = *list;
    size_t start = 0;
    while (start <= all.size()) {
      size_t end = all.find(':', start);
      if (end == std::string::npos) end = all.size();
      if (auto name = localeToLanguageName(all.substr(start, end - start)); !name.empty())
        names.push_back(name);
      start = end + 1;
    }
  }
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const std::string value = environmentVariable(var).value_or("");
    if (value.empty()) continue;
    if (auto name = localeToLanguageName(value); !name.empty()) names.push_back(name);
    break;  // the first one set decides, as the C library does
  }
  if (names.empty()) return makeError("no user interface language is set");
  return names;
}

}  // namespace vm
