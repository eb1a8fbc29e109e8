#pragma once
// The browser shell's event stream as a page reads it.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "test_support.h"

namespace vm::test {

// Reads the event stream on a thread of its own and keeps every data line.
class EventStream {
 public:
  EventStream(const std::string& base, const std::string& token) : client_(base) {
    client_.set_read_timeout(std::chrono::seconds(30));
    thread_ = std::thread([this, token] {
      client_.Get("/_bridge/events?token=" + token, [this](const char* data, size_t n) {
        std::lock_guard lock(mu_);
        buffer_.append(data, n);
        cv_.notify_all();
        return !stop_;
      });
    });
  }
  ~EventStream() {
    {
      std::lock_guard lock(mu_);
      stop_ = true;
    }
    client_.stop();
    thread_.join();
  }
  // Waits for a data line holding `fragment`; returns the line, "" after the limit.
  std::string waitFor(const std::string& fragment,
                      std::chrono::seconds limit = std::chrono::seconds(10)) {
    std::unique_lock lock(mu_);
    std::string found;
    cv_.wait_for(lock, limit, [&] {
      size_t at = buffer_.find(fragment);
      if (at == std::string::npos) return false;
      const size_t start = buffer_.rfind("data: ", at);
      found = buffer_.substr(start, buffer_.find('\n', at) - start);
      return true;
    });
    return found;
  }

 private:
  httplib::Client client_;
  std::thread thread_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::string buffer_;
  bool stop_ = false;
};

}  // namespace vm::test
