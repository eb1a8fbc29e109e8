#pragma once
// The launcher's own change log, compiled into the executable.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/base/json.h"

namespace vm {

struct ChangeText {
  std::string Date;
  std::string Content;
};

struct ChangeLog {
  std::string Ver;
  std::map<std::string, ChangeText> Changes;  // "default", "mainland" or a language id
};

// The text of launcher/config/changelog.json.
std::string_view builtinChangeLogText();

}  // namespace vm

template <>
struct vm::json::Schema<vm::ChangeText> {
  static constexpr auto fields =
      std::make_tuple(field("date", &ChangeText::Date), field("content", &ChangeText::Content));
};

template <>
struct vm::json::Schema<vm::ChangeLog> {
  static constexpr auto fields =
      std::make_tuple(field("ver", &ChangeLog::Ver), field("changes", &ChangeLog::Changes));
};
