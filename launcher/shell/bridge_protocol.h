#pragma once
// The messages between the page's bridge module and either shell:
//   call   {"id": N, "method": "CheckGameUpdate", "args": [true]}
//   answer {"id": N, "result": ...} or {"id": N, "error": "..."}
//   event  {"event": "game-update-progress", "data": ...}
// Shell operations of the page are calls whose method starts with "Shell.".
#include <array>
#include <string>
#include <string_view>

#include "launcher/base/result.h"
#include "launcher/shell/shell.h"

namespace vm::shell {

inline constexpr size_t kMaxCallBytes = 1 << 20;

struct Call {
  std::string idJson = "null";  // the id as the page sent it, echoed in the answer
  std::string method;
  std::string argsJson = "[]";  // a JSON array
};

// Reads a call message. An error when it is not JSON, not an object, names no method or has
// arguments that are not an array; idJson is filled whenever the id could be read.
Result<Call> parseCall(std::string_view text, std::string* idJson = nullptr);

std::string encodeAnswer(std::string_view idJson, const CallAnswer& answer);
std::string encodeEvent(std::string_view name, std::string_view payloadJson);

// Events the page's bridge module handles itself, beside the App's (launcher/app/events.h).
inline constexpr std::string_view kReloadEvent = "shell:reload";
inline constexpr std::string_view kFolderPickerEvent = "shell:folder-picker";
// The last record of every stream when the launcher ends: no stream will come back.
inline constexpr std::string_view kEndedEvent = "shell:ended";
inline constexpr std::array kShellEvents = {kReloadEvent, kFolderPickerEvent, kEndedEvent};

bool isShellOperation(std::string_view method);

// Only http and https addresses may leave the launcher for the system browser.
bool isWebAddress(std::string_view url);

}  // namespace vm::shell
