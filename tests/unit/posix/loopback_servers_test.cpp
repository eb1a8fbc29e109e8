// The loopback servers against what only a POSIX system can do to the launcher: a lowered
// descriptor limit, and a stop of the whole process while connections come.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>

#include "tests/unit/loopback_fixtures.h"

namespace vm::test {
namespace {

using namespace std::chrono_literals;

// More strangers than the launcher has descriptors.
TEST_F(LoopbackServers, ACrowdOfUnfinishedRequestsNeitherBlocksTheBridgeNorCostsThreads) {
  const rlimit lowered{256, 256};
  ASSERT_EQ(::prlimit(launcher->pid(), RLIMIT_NOFILE, &lowered, nullptr), 0);
  expectACrowdLeavesTheBridgeFree();
}

// A burst of connections that comes while the launcher takes none (here: stopped) waits in
// the listen backlog instead of being turned away.
TEST_F(LoopbackServers, ABurstOfConnectionsWaitsInTheBacklog) {
  launcher->signal(SIGSTOP);
  std::vector<RawConnection> burst;
  std::vector<pollfd> polled;
  for (int i = 0; i < 200; ++i) {
    RawConnection c(port, false);
    if (!c.ok()) continue;
    polled.push_back({static_cast<int>(c.fd()), POLLOUT, 0});
    burst.push_back(std::move(c));
  }
  // The handshake is the kernel's: it completes at once for every connection the backlog holds.
  int connected = 0;
  waitFor(
      [&] {
        ::poll(polled.data(), polled.size(), 50);
        connected = static_cast<int>(std::count_if(
            polled.begin(), polled.end(), [](const pollfd& p) { return p.revents & POLLOUT; }));
        return connected == static_cast<int>(polled.size());
      },
      5s);
  launcher->signal(SIGCONT);
  EXPECT_EQ(connected, 200);
  burst.clear();
  EXPECT_NE(launcher->call("GetConfig").find("appVersion"), std::string::npos);
}

}  // namespace
}  // namespace vm::test
