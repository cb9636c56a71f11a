// `emberlyn run` end to end for the HUD: the demo's titles, bars and numbers after login in the
// demo's own capture, and `--scene hud-test` (the HUD test scene started after Main, its buttons
// pressed by the player, a captured frame of the scene showing the buttons and the titles).
//
// Regenerate the golden after an intended change:
//   EMBERLYN_UPDATE_GOLDEN=1 ctest --test-dir build -R RunHudScene
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "engine/render/Rasterizer.h"
#include "tests/support/golden.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/test_run_support.h"
#include "tools/ContentHost.h"
#include "tools/Packer.h"

namespace {

namespace fs = std::filesystem;

// Bright, saturated pixels below the top 40 rows: the HUD's coloured texts, bars and numbers over
// a dark frame (the white button texts and grey cubes do not count).
int HudPixels(const engine::FrameImage& img) {
  int n = 0;
  for (int y = 0; y < img.height - 40; ++y)
    for (int x = 0; x < img.width; ++x) {
      const engine::Color32 c = img.GetPixel(x, y);
      const int hi = std::max({c.r, c.g, c.b}), lo = std::min({c.r, c.g, c.b});
      if (hi > 180 && hi - lo > 80) ++n;
    }
  return n;
}

// Bounding boxes of the red marks of a frame (damage digits, red bars): red pixels joined when
// they lie within 2 pixels of each other, boxes of fewer than 10 pixels left out.
struct Box {
  int x = 0, y = 0, w = 0, h = 0;
};
std::vector<Box> RedMarks(const engine::FrameImage& img) {
  auto red = [&](int x, int y) {
    const engine::Color32 c = img.GetPixel(x, y);
    return c.r > 150 && c.g < 90 && c.b < 90;
  };
  std::vector<char> seen(static_cast<size_t>(img.width) * static_cast<size_t>(img.height), 0);
  std::vector<Box> out;
  for (int y0 = 0; y0 < img.height; ++y0)
    for (int x0 = 0; x0 < img.width; ++x0) {
      if (seen[static_cast<size_t>(y0) * img.width + x0] || !red(x0, y0)) continue;
      std::vector<std::pair<int, int>> stack{{x0, y0}};
      seen[static_cast<size_t>(y0) * img.width + x0] = 1;
      int x1 = x0, y1 = y0, x2 = x0, y2 = y0, n = 0;
      while (!stack.empty()) {
        auto [x, y] = stack.back();
        stack.pop_back();
        ++n;
        x1 = std::min(x1, x), x2 = std::max(x2, x), y1 = std::min(y1, y), y2 = std::max(y2, y);
        for (int dy = -2; dy <= 2; ++dy)
          for (int dx = -2; dx <= 2; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= img.width || ny >= img.height) continue;
            char& s = seen[static_cast<size_t>(ny) * img.width + nx];
            if (!s && red(nx, ny)) {
              s = 1;
              stack.push_back({nx, ny});
            }
          }
      }
      if (n >= 10) out.push_back({x1, y1, x2 - x1 + 1, y2 - y1 + 1});
    }
  return out;
}

engine::FrameImage ReadPng(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  engine::FrameImage img;
  EXPECT_TRUE(img.DecodePNG(png)) << path;
  return img;
}

// The demo packed into dir and served, run with the fixed clock on a 640 x 360 screen.
emberlyn::testing::ChildResult RunDemo(const fs::path& dir, const std::vector<std::string>& extra = {}) {
  auto packed =
      emberlyn::tools::PackContent((fs::path(EMBERLYN_SOURCE_DIR) / "demo").string(), (dir / "content").string(), 1);
  EXPECT_TRUE(packed.ok) << packed.error;
  emberlyn::tools::ContentHost host((dir / "content").string());
  EXPECT_TRUE(host.Start(0));
  std::vector<std::string> args = {EMBERLYN_EXE,   "run",     "--fast",
                                   "--screen",     "640x360", "--content",
                                   host.BaseUrl(), "--data",  (dir / "data").string()};
  args.insert(args.end(), extra.begin(), extra.end());
  auto r = emberlyn::testing::RunChild(args);
  host.Stop();
  return r;
}

TEST(RunHudScene, TheDemoShowsTitlesBarsAndNumbersAfterLogin) {
  emberlyn::testing::TempDir dir;
  auto r = RunDemo(dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.Text();
  EXPECT_GE(r.Find("lua: hud: 3 titles made (ids 1 to 3)"), 0) << r.Text();
  EXPECT_LT(r.Find("lua: hud: 3 titles made"), r.Find("lua: scene: capture written")) << r.Text();
  // The villagers' names made the HUD font's glyph texture grow before the capture: the titles in
  // view still read as in the golden (their glyphs were fetched again).
  EXPECT_LT(r.Find("lua: hud: 60 villagers beyond the view"), r.Find("lua: scene: capture written")) << r.Text();
  const engine::FrameImage img = ReadPng(dir.path() / "data" / "persistent" / "captures" / "demo" / "after-login.png");
  EXPECT_GT(HudPixels(img), 100);
  // The damage numbers can be read: each stands apart (a digit row is about 9 pixels high on this
  // screen; numbers that rise on top of each other make one mark two or three times that).
  const std::vector<Box> marks = RedMarks(img);
  int digits = 0;
  for (const Box& b : marks) {
    EXPECT_LE(b.h, 20) << "a red mark at " << b.x << ", " << b.y << " is " << b.w << " x " << b.h;
    if (b.h >= 7) ++digits;
  }
  EXPECT_GE(digits, 2) << "damage numbers are shown";
  emberlyn::testing::ExpectMatchesGolden(img, "tests/tools/golden/demo_hud_after_login.png", 2);
}

TEST(RunHudScene, PressesAddActorsAndTheCapturedFrameShowsTheirTitles) {
  emberlyn::testing::TempDir dir;
  const fs::path cap = dir.path() / "cap";
  auto r = RunDemo(dir.path(), {"--scene", "hud-test", "--press", "20:添加角色", "--press", "22:1", "--press", "24:3",
                                "--press", "60:3", "--capture", cap.string(), "--scene-capture", "70"});
  ASSERT_EQ(r.exitCode, 0) << r.Text();
  const int started = r.Find("player: scene hud-test started");
  ASSERT_GE(started, 0) << r.Text();
  EXPECT_GT(started, r.Find("player: Main returned"));
  EXPECT_GT(r.Find("hud test: Player1 added (main)"), started) << r.Text();
  EXPECT_GT(r.Find("hud test: Player2 added"), started) << r.Text();
  EXPECT_EQ(r.Count("player: press button"), 4);

  ASSERT_TRUE(fs::exists(cap / "scene-000070.png")) << r.Text();
  const engine::FrameImage img = ReadPng(cap / "scene-000070.png");
  ASSERT_EQ(img.width, 640);
  EXPECT_GT(HudPixels(img), 100);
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
