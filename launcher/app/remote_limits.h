#pragma once
// Time limits of the small requests to the information host and the analytics service, so an
// endpoint that never answers cannot hold the notice task or a telemetry call forever.
#include <chrono>

namespace vm {

struct RemoteLimits {
  std::chrono::milliseconds connect{10000};  // TCP and TLS set-up
  std::chrono::milliseconds headers{15000};  // from sending the request to the response headers
  std::chrono::milliseconds body{30000};     // the whole body of the information document
};

}  // namespace vm
