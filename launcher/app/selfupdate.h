#pragma once
// Pieces of the launcher's self-update that its files and tests share.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "launcher/app/progress_meter.h"

namespace vm {

// The values one launcher download keeps.
struct AppDownloadState {
  int64_t total = 0;  // the announced "Content-Length", 0 when missing or unreadable
  int64_t received = 0;
  ProgressMeter meter;
};

// The published version becomes part of a URL path: 1 to 64 letters, digits, ".", "_", "-".
bool isPublishableVersion(std::string_view text);

// "Content-Length" as a decimal 64-bit signed integer; 0 when missing or unreadable.
int64_t contentLengthOf(const std::optional<std::string>& header);

}  // namespace vm
