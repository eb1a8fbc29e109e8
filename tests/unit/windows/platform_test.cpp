// The platform's answers on a real system: their form, and errors as values.
#include "launcher/utils/platform.h"

#include <gtest/gtest.h>

#include <regex>

namespace vm::test {
namespace {

TEST(WindowsPlatform, AnswersTheSystemsFacts) {
  Platform platform;
  auto exe = platform.executablePath();
  ASSERT_TRUE(exe) << exe.error().message;
  EXPECT_TRUE(std::regex_match(
      *exe, std::regex(R"(^[A-Za-z]:\\.*\.exe$|^\\\\.*\.exe$)", std::regex::icase)))
      << *exe;

  const std::string version = platform.osVersion();
  EXPECT_TRUE(std::regex_match(version, std::regex(R"(\d+\.\d+\.\d+)"))) << version;
  // The pattern above would let 0.0.0 through, so it is ruled out separately.
  EXPECT_NE(version, "0.0.0");
  EXPECT_EQ(platform.osName(), "windows");

  auto languages = platform.preferredLanguages();
  ASSERT_TRUE(languages) << languages.error().message;
  ASSERT_FALSE(languages->empty());
  // Accepts a lower-case language with optional subtags joined by hyphens: en-US matches, en_US
  // does not.
  EXPECT_TRUE(std::regex_match(languages->front(), std::regex(R"([a-z]{2,3}(-\w+)*)")))
      << languages->front();

  const std::string mac = platform.macAddress();
  // Two lower-case hex digits per byte and no separators, so a six-byte address has twelve
  // characters. An empty answer is accepted too.
  EXPECT_TRUE(mac.empty() || std::regex_match(mac, std::regex(R"(([0-9a-f]{2}){4,8})"))) << mac;

  const std::string temp = platform.tempFolder();
  EXPECT_FALSE(temp.empty());
  EXPECT_NE(temp.back(), '\\');
  auto space = platform.freeSpace(temp);
  ASSERT_TRUE(space) << space.error().message;
  EXPECT_GT(*space, 0u);
}

TEST(WindowsPlatform, FreeSpaceOfAMissingFolderIsAnError) {
  Platform platform;
  EXPECT_FALSE(platform.freeSpace("Q:\\no\\such\\folder\\anywhere"));
  // The bytes FF and FE occur nowhere in UTF-8, so this must come back as an error value like the
  // missing folder does.
  EXPECT_FALSE(platform.freeSpace("\xff\xfe"));  // not UTF-8
}

TEST(WindowsPlatform, TheServiceToolComesFromTheSystemFolder) {
  Platform platform;
  const auto command = platform.serviceStopCommand("OrvaneProtect");
  // Stops the test here on a wrong count, since the checks below index all three elements.
  ASSERT_EQ(command.size(), 3u);
  // The full path matters: a bare sc.exe would be looked up through the search path. Case is
  // ignored because the system may report its folder as Windows or WINDOWS.
  EXPECT_TRUE(std::regex_match(command[0],
                               std::regex(R"(.:\\windows\\system32\\sc\.exe)", std::regex::icase)))
      << command[0];
  EXPECT_EQ(command[1], "stop");
  EXPECT_EQ(command[2], "OrvaneProtect");
}

}  // namespace
}  // namespace vm::test
