#pragma once
// The side effects the App and its parts reach through; tests run them for real or replace one.
#include <functional>
#include <memory>

#include "launcher/base/clock.h"
#include "launcher/base/log.h"
#include "launcher/base/stop_signal.h"
#include "launcher/utils/platform.h"

namespace vm {

struct AppServices {
  std::shared_ptr<Clock> clock = std::make_shared<Clock>();
  std::shared_ptr<Platform> platform = std::make_shared<Platform>();
  std::shared_ptr<Logger> logger = std::make_shared<Logger>();
  // Serves the wake-up listener until `stop` is set; the App runs it once, on a task of its own
  // (set by the process entry; empty in tests).
  std::function<void(StopSignal& stop)> wakeListener;
};

}  // namespace vm
