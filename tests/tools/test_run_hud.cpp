// `emberlyn run` end to end for what the demo does with the HUD: its script-made title style.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "tests/support/temp_dir.h"
#include "tests/tools/test_run_support.h"
#include "tools/ContentHost.h"
#include "tools/Packer.h"

namespace {

namespace fs = std::filesystem;

// Packs the demo into a temporary folder, serves it from a host in this process and runs the
// player on it as a child. The proof is one line of the child's log that spells out the style's
// values. The host has to be up for the whole run, since its address goes into the command line.
TEST(RunHud, TheDemoMakesItsBossTitleStyle) {
  emberlyn::testing::TempDir dir;
  auto packed = emberlyn::tools::PackContent((fs::path(EMBERLYN_SOURCE_DIR) / "demo").string(),
                                             (dir.path() / "content").string(), 1);
  ASSERT_TRUE(packed.ok) << packed.error;
  emberlyn::tools::ContentHost host((dir.path() / "content").string());
  ASSERT_TRUE(host.Start(0));
  auto r = emberlyn::testing::RunChild(
      {EMBERLYN_EXE, "run", "--fast", "--content", host.BaseUrl(), "--data", (dir.path() / "data").string()});
  host.Stop();
  EXPECT_EQ(r.exitCode, 0) << r.Text();
  EXPECT_GE(r.Find("hud: boss title style (effect 2, gap 1, align 1)"), 0) << r.Text();
}

}  // namespace
