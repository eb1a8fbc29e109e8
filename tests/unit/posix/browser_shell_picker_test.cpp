// The browser shell's folder picker where the system offers no dialog of its own: the page
// asks for the path, and its answer comes back over the bridge.
#include <gtest/gtest.h>
#include <signal.h>

#include <future>

#include "event_stream.h"
#include "test_support.h"

namespace vm::test {
namespace {

class BrowserShellPicker : public ::testing::Test {
 protected:
  void SetUp() override {
    launcher = std::make_unique<LauncherProcess>(dir);
    ASSERT_TRUE(launcher->waitForUrl()) << launcher->stderrText();
  }

  TempDir dir;
  std::unique_ptr<LauncherProcess> launcher;
};

TEST_F(BrowserShellPicker, TheFolderPickerGoesThroughThePageAndItsAnswerComesBack) {
  // Without an event stream nobody can answer: the dialog counts as cancelled at once.
  EXPECT_NE(
      launcher->call("ChangeDataDir", R"(["Pick"])").find(R"("isSuccess":true,"isChanged":false)"),
      std::string::npos);

  EventStream events(launcher->baseUrl(), launcher->token());
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the stream is registered
  std::string answer;
  std::thread call([&] { answer = launcher->call("ChangeDataDir", R"(["Choose a <folder>"])"); });
  const std::string picker = events.waitFor("shell:folder-picker");
  // The page's box starts at the data folder.
  EXPECT_NE(picker.find(R"("data":{"title":"Choose a \u003cfolder\u003e","path":)" +
                        jsonText((dir / "data").string()) + "}"),
            std::string::npos)
      << picker;
  const std::string chosen = (dir / "elsewhere").string();
  auto posted = httplib::Client(launcher->baseUrl())
                    .Post("/_bridge/folder-picker", {{"X-Bridge-Token", launcher->token()}},
                          R"({"path":)" + jsonText(chosen) + "}", "application/json");
  ASSERT_TRUE(posted);
  EXPECT_EQ(posted->status, 200);
  call.join();
  EXPECT_NE(answer.find(R"("isSuccess":true,"isChanged":true,"newPath":)" + jsonText(chosen)),
            std::string::npos)
      << answer;
  EXPECT_TRUE(fs::is_directory(dir / "elsewhere"));
}

// A reload of the page while the picker is open: the page that had the dialog is gone, so the
// dialog ends as cancelled, and nothing waited on it meanwhile.
TEST_F(BrowserShellPicker, APickerWhosePageWentAwayEndsAsCancelledAndHoldsNothingUp) {
  using namespace std::chrono_literals;
  auto first = std::make_unique<EventStream>(launcher->baseUrl(), launcher->token());
  std::this_thread::sleep_for(200ms);  // the stream is registered
  auto change = std::async(std::launch::async,
                           [&] { return launcher->call("ChangeDataDir", R"(["Pick"])"); });
  ASSERT_NE(first->waitFor("shell:folder-picker"), "");
  const auto settled = [&](auto& call) {
    if (call.wait_for(30s) == std::future_status::ready) return true;
    launcher->signal(SIGKILL);  // ends the calls still waiting
    return false;
  };
  // Another long operation is not held up by the open dialog.
  auto clear = std::async(std::launch::async, [&] { return launcher->call("ClearData"); });
  ASSERT_TRUE(settled(clear)) << "ClearData waited for the dialog";
  EXPECT_NE(clear.get().find(R"("result":null)"), std::string::npos);

  first.reset();  // the page reloads: its stream goes, the new page's comes
  EventStream second(launcher->baseUrl(), launcher->token());
  std::this_thread::sleep_for(200ms);  // the stream is registered
  ASSERT_TRUE(settled(change)) << "the dialog outlived its page";
  EXPECT_NE(change.get().find(R"("isSuccess":true,"isChanged":false)"), std::string::npos);

  // The new page gets the next dialog and its answer counts.
  auto again = std::async(std::launch::async,
                          [&] { return launcher->call("ChangeDataDir", R"(["Again"])"); });
  ASSERT_NE(second.waitFor(R"("title":"Again")"), "");
  const std::string chosen = (dir / "elsewhere").string();
  httplib::Client(launcher->baseUrl())
      .Post("/_bridge/folder-picker", {{"X-Bridge-Token", launcher->token()}},
            R"({"path":)" + jsonText(chosen) + "}", "application/json");
  ASSERT_TRUE(settled(again));
  EXPECT_NE(again.get().find(R"("isChanged":true)"), std::string::npos);
}

}  // namespace
}  // namespace vm::test
