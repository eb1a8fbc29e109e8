#pragma once
// The JSON lines the stand-in sends the test, one object with one member each:
//   {"navigation":{...}}  a navigation, with the document's answer
//   {"resource":{...}}    the answer to a "request" command
//   {"post":{...}}        whether a "post" command reached the shell's handlers
//   {"posted":JSON}       what the shell sent with PostWebMessageAsJson, as it sent it
//   {"state":{...}}       the answer to a "state" command
//   {"error":"..."}       a command that could not be read
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "launcher/base/json.h"
#include "web_resource.h"

namespace standin {

struct NavigationReport {
  std::string uri;
  int64_t id = 0;
  bool userInitiated = false;
  bool cancelled = false;
  bool success = false;
  std::optional<ResourceAnswer> document;  // absent when the navigation was cancelled
};

struct PostReport {
  bool delivered = false;
  std::string source;
};

// The top-level window that holds the web view, as the system shows it.
struct WindowReport {
  int64_t handle = 0;  // the HWND, the same in every process of the session
  bool exists = false;
  bool visible = false;
  bool minimised = false;
  int64_t style = 0;
  int64_t exStyle = 0;
  int64_t x = 0, y = 0, width = 0, height = 0;
};

struct ControllerReport {
  bool visible = false;
  std::vector<int64_t> bounds;  // left, top, right, bottom
  bool closed = false;
  std::optional<uint32_t> background;  // 0xAARRGGBB, once the shell set it
};

struct StateReport {
  std::string version;
  std::string source;
  std::map<std::string, bool> settings;
  std::vector<std::string> filters;  // "pattern context"
  ControllerReport controller;
  WindowReport window;
};

// `{"name":record}`
template <class T>
std::string reportLine(const char* name, const T& record) {
  return std::string("{") + vm::json::write(std::string(name)) + ":" + vm::json::write(record) +
         "}";
}

}  // namespace standin

template <>
struct vm::json::Schema<standin::ResourceAnswer> {
  using R = standin::ResourceAnswer;
  static constexpr auto fields =
      std::make_tuple(json::field("uri", &R::uri), json::field("filtered", &R::filtered),
                      json::field("answered", &R::answered), json::field("status", &R::status),
                      json::field("reason", &R::reason), json::field("headers", &R::headers),
                      json::field("length", &R::length), json::field("crc32", &R::crc32),
                      json::field("base64", &R::base64));
};

template <>
struct vm::json::Schema<standin::NavigationReport> {
  using R = standin::NavigationReport;
  static constexpr auto fields = std::make_tuple(
      json::field("uri", &R::uri), json::field("id", &R::id),
      json::field("userInitiated", &R::userInitiated), json::field("cancelled", &R::cancelled),
      json::field("success", &R::success), json::field("document", &R::document));
};

template <>
struct vm::json::Schema<standin::PostReport> {
  using R = standin::PostReport;
  static constexpr auto fields =
      std::make_tuple(json::field("delivered", &R::delivered), json::field("source", &R::source));
};

template <>
struct vm::json::Schema<standin::WindowReport> {
  using R = standin::WindowReport;
  static constexpr auto fields = std::make_tuple(
      json::field("handle", &R::handle), json::field("exists", &R::exists),
      json::field("visible", &R::visible), json::field("minimised", &R::minimised),
      json::field("style", &R::style), json::field("exStyle", &R::exStyle), json::field("x", &R::x),
      json::field("y", &R::y), json::field("width", &R::width), json::field("height", &R::height));
};

template <>
struct vm::json::Schema<standin::ControllerReport> {
  using R = standin::ControllerReport;
  static constexpr auto fields =
      std::make_tuple(json::field("visible", &R::visible), json::field("bounds", &R::bounds),
                      json::field("closed", &R::closed), json::field("background", &R::background));
};

template <>
struct vm::json::Schema<standin::StateReport> {
  using R = standin::StateReport;
  static constexpr auto fields =
      std::make_tuple(json::field("version", &R::version), json::field("source", &R::source),
                      json::field("settings", &R::settings), json::field("filters", &R::filters),
                      json::field("controller", &R::controller), json::field("window", &R::window));
};
