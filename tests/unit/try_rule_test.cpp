#include "launcher/app/try_rule.h"

#include <gtest/gtest.h>

#include <string>

namespace vm {
namespace {

using Kind = NextTry::Kind;

TEST(TryRule, AnOutcomeAndTheTriesSoFarDecideTheNextTryItsServerOrTheCode) {
  struct Case {
    TryOutcome outcome;
    int tries;  // including the try that ended
    size_t server;
    size_t servers;
    Kind kind;
    size_t nextServer;
    int nextTries;
    const char* code;
  };
  const Case cases[] = {
      // A verified file keeps its server, and the next file starts its count afresh.
      {TryOutcome::Verified, 1, 1, 4, Kind::NextFile, 1, 0, nullptr},
      {TryOutcome::Verified, 4, 3, 4, Kind::NextFile, 3, 0, nullptr},
      // Each failed try moves on, from the last server back to the first.
      {TryOutcome::TransferFailed, 1, 0, 4, Kind::Retry, 1, 1, nullptr},
      {TryOutcome::BadData, 3, 3, 4, Kind::Retry, 0, 3, nullptr},
      {TryOutcome::TransferFailed, 2, 0, 1, Kind::Retry, 0, 2, nullptr},
      // The fourth failure ends the update with the code of its own kind.
      {TryOutcome::TransferFailed, 4, 2, 4, Kind::GiveUp, 2, 4, "Tip_Error3"},
      {TryOutcome::BadData, 4, 1, 2, Kind::GiveUp, 1, 4, "Tip_BadData"},
  };
  for (const Case& c : cases) {
    const NextTry next = nextTry(c.outcome, c.tries, c.server, c.servers);
    SCOPED_TRACE(std::to_string(static_cast<int>(c.outcome)) + " after " + std::to_string(c.tries) +
                 " tries on " + std::to_string(c.server));
    EXPECT_EQ(next.kind, c.kind);
    EXPECT_EQ(next.server, c.nextServer);
    EXPECT_EQ(next.tries, c.nextTries);
    EXPECT_EQ(next.code ? std::string(next.code) : "", c.code ? std::string(c.code) : "");
  }
}

}  // namespace
}  // namespace vm
