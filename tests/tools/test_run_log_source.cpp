// The player's log tells framework lines by the folder that logged them, while script prints and the
// player's own lines keep their single prefix.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tests/support/temp_dir.h"
#include "tests/tools/test_run_support.h"

TEST(RunLogSource, FrameworkLinesCarryTheirFolderScriptPrintsKeepLua) {
  emberlyn::testing::TempDir dir;
  auto r = emberlyn::testing::RunPackedDemo(dir.str());
  ASSERT_EQ(r.exitCode, 0) << r.Text();
  // Formatted through app/'s LogUtils, but logged by the updater.
  EXPECT_NE(r.Find("] update: Msg:正在获取版本信息..."), -1) << r.Text();
  EXPECT_NE(r.Find("] net: receive:actionId:1001, "), -1) << r.Text();
  EXPECT_NE(r.Find("] lua: 欢迎来到 Emberlyn"), -1) << r.Text();
  EXPECT_NE(r.Find("] player: summary"), -1) << r.Text();
  // No line is prefixed twice: scripts' prints (which the player logs from tools/) and the player's
  // own lines keep theirs. A print may itself start with a word such as "net: ", so only prefixes
  // that the player or the scripts add count here.
  static const std::regex twice(
      R"(^\[f\d+ [0-9.]+s\] (warning: |error: )?([a-z]+: (lua|player|gameserver|content): |lua: lua: ))");
  for (const std::string& line : r.lines) EXPECT_FALSE(std::regex_search(line, twice)) << line;
  EXPECT_EQ(r.Find("update: [BootScreen]"), -1) << r.Text();
}
