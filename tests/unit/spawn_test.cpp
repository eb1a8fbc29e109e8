// A process the launcher starts (the game, the service manager, the file browser) gets the three
// standard streams and nothing else, whatever the launcher holds open at that moment.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "launcher/net/http_client.h"
#include "launcher/utils/platform.h"
#include "stand_in.h"
#include "test_support.h"

namespace vm::test {
namespace {

TEST(StartedProcess, GetsOnlyTheThreeStandardStreams) {
  TempDir dir;
  // What the launcher may hold while it starts a process: a socket and a pipe that a child
  // could inherit (as a library may leave them), the loopback server's listening and accepted
  // sockets, and an HTTP transfer in progress.
  InheritableHandles bare;
  ASSERT_TRUE(bare.opened());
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
  const fs::path program = dir / programName("list-held");
  const fs::path out = dir / "held";
  writeStandIn(program, {.held = out});
  auto rc = platform.runAndWait({program.string()});
  release = true;
  transfer.join();
  ASSERT_TRUE(rc) << rc.error().message;
  EXPECT_EQ(*rc, 0);
  EXPECT_EQ(readFile(out), "held:\n");
}

}  // namespace
}  // namespace vm::test
