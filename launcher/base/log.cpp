/*
 * Stamps a message with local time and sends it out as one line; the memory variant also keeps the
 * bare message, without stamp, under a mutex.
 */
#include "launcher/base/log.h"

#include <ctime>

#include "launcher/base/console.h"

namespace vm {

std::string logTimestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // Fills the caller's own tm, so concurrent loggers do not share localtime's static buffer.
  localtime_r(&now, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S", &local);
  return buf;
}

void Logger::write(std::string_view message) {
  std::string line = logTimestamp();
  line += ' ';
  line += message;
  line += '\n';
  // One write per line keeps lines of concurrent tasks whole.
  console::writeError(line);
}

void MemoryLogger::write(std::string_view message) {
  // Runs before the lock is taken, so slow console output does not block readers of lines_.
  Logger::write(message);
  std::lock_guard lock(mu_);
  lines_.emplace_back(message);
}

std::vector<std::string> MemoryLogger::lines() const {
  std::lock_guard lock(mu_);
  return lines_;
}

bool MemoryLogger::contains(std::string_view fragment) const {
  std::lock_guard lock(mu_);
  for (const auto& l : lines_)
    if (l.find(fragment) != std::string::npos) return true;
  return false;
}

}  // namespace vm
