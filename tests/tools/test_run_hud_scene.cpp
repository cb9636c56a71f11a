// `emberlyn run --scene hud-test` end to end: the HUD test scene started after Main, its buttons
// pressed by the player, and a captured frame of the scene that shows the buttons and the titles.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/render/Rasterizer.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/test_run_support.h"
#include "tools/ContentHost.h"
#include "tools/Packer.h"

namespace {

namespace fs = std::filesystem;

TEST(RunHudScene, PressesAddActorsAndTheCapturedFrameShowsTheirTitles) {
  emberlyn::testing::TempDir dir;
  auto packed = emberlyn::tools::PackContent((fs::path(EMBERLYN_SOURCE_DIR) / "demo").string(),
                                             (dir.path() / "content").string(), 1);
  ASSERT_TRUE(packed.ok) << packed.error;
  emberlyn::tools::ContentHost host((dir.path() / "content").string());
  ASSERT_TRUE(host.Start(0));
  const fs::path cap = dir.path() / "cap";
  auto r = emberlyn::testing::RunChild({EMBERLYN_EXE, "run", "--fast", "--content", host.BaseUrl(), "--data",
                                        (dir.path() / "data").string(), "--screen", "640x360", "--scene", "hud-test",
                                        "--press", "20:添加角色", "--press", "22:1", "--press", "24:3", "--press",
                                        "60:3", "--capture", cap.string(), "--scene-capture", "70"});
  host.Stop();
  ASSERT_EQ(r.exitCode, 0) << r.Text();
  const int started = r.Find("player: scene hud-test started");
  ASSERT_GE(started, 0) << r.Text();
  EXPECT_GT(started, r.Find("player: Main returned"));
  EXPECT_GT(r.Find("hud test: Player1 added (main)"), started) << r.Text();
  EXPECT_GT(r.Find("hud test: Player2 added"), started) << r.Text();
  EXPECT_EQ(r.Count("player: press button"), 4);

  std::ifstream in(cap / "scene-000070.png", std::ios::binary);
  ASSERT_TRUE(in) << r.Text();
  std::vector<uint8_t> png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  engine::FrameImage img;
  ASSERT_TRUE(img.DecodePNG(png));
  ASSERT_EQ(img.width, 640);
  // Below the buttons, the titles are the only bright, saturated pixels over the dark background.
  int bright = 0;
  for (int y = 0; y < img.height - 40; ++y)
    for (int x = 0; x < img.width; ++x) {
      const engine::Color32 c = img.GetPixel(x, y);
      if (std::max({c.r, c.g, c.b}) > 180 && std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}) > 80) ++bright;
    }
  EXPECT_GT(bright, 100);
}

TEST(RunHudScene, SceneOptionsAreChecked) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{"--scene", "nope"}, "--scene knows one scene: hud-test"},
      {{"--press", "3:1"}, "--press and --scene-capture need --scene NAME"},
      {{"--scene", "hud-test", "--press", "3:9"}, "--press needs FRAME:BUTTON"},
      {{"--scene", "hud-test", "--press", "x:1"}, "--press needs FRAME:BUTTON"},
      {{"--scene", "hud-test", "--scene-capture", "5"}, "--scene-capture needs --capture DIR"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {EMBERLYN_EXE, "run"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = emberlyn::testing::RunChild(args);
    EXPECT_EQ(r.exitCode, 2) << r.Text();
    EXPECT_GE(r.Find(c.message), 0) << r.Text();
  }
}

}  // namespace
