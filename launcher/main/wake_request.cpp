// The second launcher's knock on the first one's door.
#include "launcher/main/single_instance.h"
#include "launcher/net/http_client.h"

namespace vm {

void sendWakeRequest(int port) {
  http::ClientOptions options;
  options.noProxy = true;
  options.connectTimeout = std::chrono::milliseconds(1000);
  options.headerTimeout = std::chrono::milliseconds(2000);
  http::Client client(options);
  http::Request request;
  request.url = "http://127.0.0.1:" + std::to_string(port) + "/";
  (void)client.fetch(request, 4096, std::chrono::milliseconds(2000));
}

}  // namespace vm
