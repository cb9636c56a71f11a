// `emberlyn run`: the demo follows an actor through the scene views and captures the screen from a
// script into the data folder's captures/.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/render/Rasterizer.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/test_run_support.h"
#include "tools/ContentHost.h"
#include "tools/Packer.h"

namespace fs = std::filesystem;

namespace {

TEST(RunSceneViews, DemoSeesItsActorsLifeAndCapturesTheScreen) {
  emberlyn::testing::TempDir dir;
  auto r = emberlyn::testing::RunPackedDemo(dir.str(), {"--screen", "320x180"});
  ASSERT_EQ(r.exitCode, 0) << r.Text();
  int at = 0;
  for (const char* t : {"lua: scene: actor is a knight of level 8", "lua: scene: actor started",
                        "lua: scene: capture written", "lua: scene: actor gone"}) {
    int i = r.Find(t, at);
    ASSERT_GE(i, 0) << "missing after line " << at << ": " << t << "\n" << r.Text();
    at = i + 1;
  }
  const fs::path shot = dir / "data" / "persistent" / "captures" / "demo" / "after-login.png";
  ASSERT_TRUE(fs::exists(shot)) << r.Text();
  const std::string bytes = emberlyn::testing::ReadFile(shot);
  engine::FrameImage img;
  ASSERT_TRUE(img.DecodePNG(std::vector<uint8_t>(bytes.begin(), bytes.end())));
  EXPECT_EQ(img.width, 320);
  EXPECT_EQ(img.height, 180);
}

}  // namespace
