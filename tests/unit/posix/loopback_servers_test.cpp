// The loopback servers against what only a POSIX system can do to the launcher: a lowered
// descriptor limit.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include "tests/unit/loopback_fixtures.h"

namespace vm::test {
namespace {

// More strangers than the launcher has descriptors.
TEST_F(LoopbackServers, ACrowdOfUnfinishedRequestsNeitherBlocksTheBridgeNorCostsThreads) {
  const rlimit lowered{256, 256};
  ASSERT_EQ(::prlimit(launcher->pid(), RLIMIT_NOFILE, &lowered, nullptr), 0);
  expectACrowdLeavesTheBridgeFree();
}

}  // namespace
}  // namespace vm::test
