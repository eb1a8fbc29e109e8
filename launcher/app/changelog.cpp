// The change log as the page shows it: one text per entry, chosen by edition and language.
#include "launcher/app/changelog.h"

#include "launcher/app/app.h"

namespace vm {

json::List<ChangeLogDisplayInfo> App::GetChangeLogs() {
  return changeLogsFrom(builtinChangeLogText());
}

json::List<ChangeLogDisplayInfo> App::changeLogsFrom(std::string_view changeLogText) {
  std::vector<ChangeLog> entries;
  // A text that does not parse yields nullopt rather than an empty list, which keeps a failure
  // apart from a log without entries.
  if (auto r = json::readInto(changeLogText, entries, json::Mode::Lenient); !r) {
    log("GetChangeLogs failed", r.error().message);
    return std::nullopt;
  }
  const bool mainland = config.IsMainland;
  const std::string lang = preference.lang();
  std::vector<ChangeLogDisplayInfo> shown;
  shown.reserve(entries.size());
  for (const auto& entry : entries) {
    ChangeLogDisplayInfo info{entry.Ver, {}, {}};
    // The mainland edition takes only "mainland" and has no fallback. Elsewhere a missing language
    // falls back: with "default" and "de" present, "fr" gets "default".
    auto text = entry.Changes.find(mainland ? std::string("mainland") : lang);
    if (!mainland && text == entry.Changes.end()) text = entry.Changes.find("default");
    if (text != entry.Changes.end()) {
      info.Date = text->second.Date;
      info.Content = text->second.Content;
    }
    // An entry without a matching text is still listed, with its version and an empty date and
    // content.
    shown.push_back(std::move(info));
  }
  return shown;
}

}  // namespace vm
