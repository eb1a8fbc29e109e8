// A process the launcher starts (the game, the service manager, the file browser) gets the three
// standard streams and nothing else, whatever the launcher holds open at that moment.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "launcher/base/http.h"
#include "launcher/utils/platform.h"
#include "test_support.h"

namespace vm::test {
namespace {

using namespace std::chrono_literals;

// Writes "fds:" and the numbers of the descriptors above 2 the shell itself holds to $0.
constexpr const char* kListDescriptors =
    R"(l=; for n in $(seq 3 1023); do [ -e /proc/$$/fd/$n ] && l="$l $n"; done; echo "fds:$l" > "$0")";

TEST(StartedProcess, GetsOnlyTheThreeStandardStreams) {
  TempDir dir;
  // What the launcher may hold while it starts a process: descriptors opened without
  // close-on-exec (as a library may), the loopback server's listening and accepted sockets,
  // and an HTTP transfer in progress.
  const int bareSocket = ::socket(AF_INET, SOCK_STREAM, 0);
  int barePipe[2];
  ASSERT_GE(bareSocket, 0);
  ASSERT_EQ(::pipe(barePipe), 0);
  std::atomic<bool> serving{false}, release{false};
  LoopbackServer server;
  server.server().Get("/hold", [&](const httplib::Request&, httplib::Response& r) {
    serving = true;
    waitFor([&] { return release.load(); });
    r.set_content("done", "text/plain");
  });
  server.start();
  std::thread transfer([&] {
    http::Client client;
    http::Request request;
    request.url = server.url("/hold");
    (void)client.fetch(request);
  });
  ASSERT_TRUE(waitFor([&] { return serving.load(); }));

  Platform platform;
  const fs::path out = dir / "fds";
  auto rc = platform.runAndWait({"/bin/sh", "-c", kListDescriptors, out.string()});
  release = true;
  transfer.join();
  ::close(bareSocket);
  ::close(barePipe[0]);
  ::close(barePipe[1]);
  ASSERT_TRUE(rc) << rc.error().message;
  EXPECT_EQ(*rc, 0);
  EXPECT_EQ(readFile(out), "fds:\n");
}

}  // namespace
}  // namespace vm::test
