/*
 * Turns one JSON line from the test into an action on the attached controller and its web view.
 * runCommand parses the line into a Command through the schema, takes the first action it finds,
 * and reports the outcome with send. attach and runCommand share a single controller reference, so
 * attach has to come first; until then a readable command is answered with an error.
 */
#include "commands.h"

#include <optional>

#include "channel.h"
#include "control.h"
#include "launcher/base/json.h"
#include "reports.h"

namespace standin {

// The optional members tell an absent action from an empty one: {"post":""} still posts an empty
// text. For range, context and source, an empty string counts as not given.
struct Command {
  std::optional<std::string> navigate;
  std::optional<std::string> request;
  std::string range;
  std::string method = "GET";
  std::string context;
  std::optional<std::string> post;
  std::string source;
  bool state = false;
};

}  // namespace standin

template <>
struct vm::json::Schema<standin::Command> {
  using R = standin::Command;
  static constexpr auto fields =
      std::make_tuple(json::field("navigate", &R::navigate), json::field("request", &R::request),
                      json::field("range", &R::range), json::field("method", &R::method),
                      json::field("context", &R::context), json::field("post", &R::post),
                      json::field("source", &R::source), json::field("state", &R::state));
};

namespace standin {

namespace {

// Allocated and never freed, so no static destructor releases the controller while the process
// shuts down.
Ref<Controller>& current() {
  static Ref<Controller>* controller = new Ref<Controller>;  // kept until the process ends
  return *controller;
}

// What kind of resource the page asks for: named, else guessed from the name's ending as the
// page's own requests would be.
std::optional<COREWEBVIEW2_WEB_RESOURCE_CONTEXT> contextOf(const std::string& name,
                                                           const std::string& url) {
  static const std::pair<const char*, COREWEBVIEW2_WEB_RESOURCE_CONTEXT> names[] = {
      {"document", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT},
      {"stylesheet", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_STYLESHEET},
      {"image", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE},
      {"media", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_MEDIA},
      {"font", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FONT},
      {"script", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SCRIPT},
      {"fetch", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH},
      {"other", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_OTHER},
  };
  for (const auto& [n, context] : names)
    if (name == n) return context;
  // A name that is given but not in the table is refused, not guessed; only an empty name goes on
  // to the endings.
  if (!name.empty()) return std::nullopt;
  static const std::pair<const char*, COREWEBVIEW2_WEB_RESOURCE_CONTEXT> endings[] = {
      {".html", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT},
      {".css", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_STYLESHEET},
      {".js", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SCRIPT},
      {".png", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE},
      {".mp4", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_MEDIA},
      {".ttf", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FONT},
  };
  // The query and fragment are cut off first: "app.js?v=2" becomes "app.js" and counts as a
  // script. Without either, find_first_of gives npos and the whole URL stays.
  const std::string path = url.substr(0, url.find_first_of("?#"));
  for (const auto& [ending, context] : endings)
    if (path.ends_with(ending)) return context;
  return COREWEBVIEW2_WEB_RESOURCE_CONTEXT_OTHER;
}

// Gathers a fresh snapshot at each call. The version is read from the file again, and is "" when
// no runtime is installed.
StateReport state(Controller& controller) {
  StateReport s;
  s.version = installedVersion().value_or("");
  WebView& view = controller.view();
  s.source = utf8(view.source());
  s.settings = view.settings().values();
  for (const auto& filter : view.filters())
    s.filters.push_back(utf8(filter.pattern) + " " +
                        std::to_string(static_cast<int>(filter.context)));
  s.controller = controller.report();
  s.window = controller.window();
  return s;
}

void error(const std::string& text) {
  send(reportLine("error", text));
}

}  // namespace

void attach(Ref<Controller> controller) {
  current() = std::move(controller);
}

void runCommand(const std::string& line) {
  Command c;
  if (auto read = vm::json::readInto(line, c, vm::json::Mode::Strict); !read)
    return error("unreadable command: " + line);
  // A reference of its own keeps this controller alive to the end of the command, even if attach
  // replaces the current one meanwhile.
  Ref<Controller> controller = current();
  if (!controller) return error("no web view yet");
  WebView& view = controller->view();
  // The order of these checks decides when a line names several actions: with both "navigate" and
  // "state", only the navigation runs and no state is sent.
  if (c.navigate) return view.navigate(wide(*c.navigate), true);
  if (c.request) {
    const auto context = contextOf(c.context, *c.request);
    if (!context) return error("unknown context " + c.context);
    HeaderList headers;
    if (!c.range.empty()) headers.emplace_back(L"Range", wide(c.range));
    // The answer comes through the callback, which captures nothing from this call and so may run
    // after runCommand has returned.
    return view.request(wide(*c.request), wide(c.method), std::move(headers), *context,
                        [](ResourceAnswer answer) { send(reportLine("resource", answer)); });
  }
  if (c.post) {
    PostReport report;
    report.source = c.source.empty() ? utf8(view.source()) : c.source;
    report.delivered = view.post(wide(*c.post), wide(report.source));
    return send(reportLine("post", report));
  }
  // {"state":false} does not count as a command and ends in the error below, as {} does.
  if (c.state) return send(reportLine("state", state(*controller)));
  error("no command in: " + line);
}

}  // namespace standin
