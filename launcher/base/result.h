#pragma once
// Errors travel upwards as values: a Result holds either a value or an Error with its text.
#include <string>
#include <utility>
#include <variant>

namespace vm {

struct Error {
  std::string message;
  // The volume had no room left: no free blocks, no free inodes, or the user's quota used up.
  bool noSpace = false;
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}
  Result(Error error) : v_(std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const Error& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)), failed_(true) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const Error& error() const { return error_; }

 private:
  Error error_;
  bool failed_ = false;
};

inline Error makeError(std::string message) {
  return Error{std::move(message)};
}

// "what: <the cause's text>", of the cause's kind.
inline Error wrapError(const std::string& what, const Error& cause) {
  Error e = cause;
  e.message = what + ": " + cause.message;
  return e;
}

}  // namespace vm
