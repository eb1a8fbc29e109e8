#pragma once
// The test's commands, one JSON object a line, run on the UI thread:
//   {"navigate":URL}                 the page navigates (NavigationStarting, the document...)
//   {"request":URL, "range":"bytes=0-9", "method":"GET", "context":"media"}
//                                    the page asks for a resource; answered with "resource"
//   {"post":TEXT, "source":URL}      the page posts TEXT (source: the current document's URL
//                                    unless given); answered with "post"
//   {"state":true}                   the settings, filters, controller and window; "state"
// Without a controller yet, a command is answered {"error":...}.
#include <string>

#include "controller.h"

namespace standin {

// The controller the commands act on: the last one made.
void attach(Ref<Controller> controller);
void runCommand(const std::string& line);

}  // namespace standin
