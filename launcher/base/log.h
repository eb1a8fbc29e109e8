#pragma once
// The backend's one log: lines on standard error, "YYYY/MM/DD HH:MM:SS " and the items of a
// line joined by single spaces.
#include <concepts>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vm {

class Logger {
 public:
  virtual ~Logger() = default;
  // Writes one message; the logger adds the time stamp and the line end.
  virtual void write(std::string_view message);
};

// Keeps the lines in memory as well; tests read them back.
class MemoryLogger : public Logger {
 public:
  void write(std::string_view message) override;
  std::vector<std::string> lines() const;
  bool contains(std::string_view fragment) const;

 private:
  mutable std::mutex mu_;
  std::vector<std::string> lines_;
};

std::string logTimestamp();  // local "YYYY/MM/DD HH:MM:SS"

namespace detail {
inline void appendItem(std::string& out, std::string_view s) {
  out.append(s);
}
inline void appendItem(std::string& out, const char* s) {
  out.append(s);
}
inline void appendItem(std::string& out, const std::string& s) {
  out.append(s);
}
inline void appendItem(std::string& out, bool b) {
  out.append(b ? "true" : "false");
}
template <std::integral T>
requires(!std::same_as<T, bool> && !std::same_as<T, char>) void appendItem(std::string& out, T v) {
  out.append(std::to_string(v));
}
}  // namespace detail

// Joins the items with single spaces: joinLogItems("download", url, "timeout").
template <class... T>
std::string joinLogItems(const T&... items) {
  std::string out;
  bool first = true;
  ((out.append(first ? "" : " "), first = false, detail::appendItem(out, items)), ...);
  return out;
}

}  // namespace vm
