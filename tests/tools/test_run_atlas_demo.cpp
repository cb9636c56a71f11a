// The demo's atlas module under `emberlyn run`: the icon atlas texture comes out of the packed
// bundles and becomes a sprite for the scripts.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/temp_dir.h"
#include "tests/tools/test_run_support.h"
#include "tools/ContentHost.h"
#include "tools/Packer.h"

namespace fs = std::filesystem;

TEST(RunAtlasDemo, TheScriptsMakeASpriteFromThePackedIconAtlas) {
  emberlyn::testing::TempDir dir;
  auto r =
      emberlyn::tools::PackContent((fs::path(EMBERLYN_SOURCE_DIR) / "demo").string(), (dir / "content").string(), 1);
  ASSERT_TRUE(r.ok) << r.error;
  emberlyn::tools::ContentHost host((dir / "content").string());
  ASSERT_TRUE(host.Start(0));
  auto run = emberlyn::testing::RunChild(
      {EMBERLYN_EXE, "run", "--fast", "--content", host.BaseUrl(), "--data", (dir / "data").string()});
  host.Stop();
  ASSERT_EQ(run.exitCode, 0) << run.Text();
  EXPECT_NE(run.Find("lua: atlas icons: sprite 128x64, pivot 0.5,0.5"), -1) << run.Text();
}
