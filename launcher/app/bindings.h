#pragma once
#include <memory>

#include "launcher/app/app.h"
#include "launcher/app/method_table.h"

namespace vm {

// Every bound method of the App, by the name the page calls it with.
std::unique_ptr<MethodTable> makeBindings(App& app);

}  // namespace vm
