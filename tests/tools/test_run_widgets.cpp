// `emberlyn run` with the demo's widget screen: after login a panel pops open with floating gain
// numbers, a radar chart and the current month's calendar; the captured last frame shows them.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "engine/assets/Texture2D.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/test_run_support.h"
#include "tools/ContentHost.h"
#include "tools/Packer.h"

namespace fs = std::filesystem;
using emberlyn::testing::ChildResult;
using emberlyn::testing::RunChild;

namespace {

TEST(RunWidgets, PanelRadarCalendarAndNumbersAfterLogin) {
  emberlyn::testing::TempDir dir;
  auto r =
      emberlyn::tools::PackContent((fs::path(EMBERLYN_SOURCE_DIR) / "demo").string(), (dir / "content").string(), 1);
  ASSERT_TRUE(r.ok) << r.error;
  emberlyn::tools::ContentHost host((dir / "content").string());
  ASSERT_TRUE(host.Start(0));
  fs::path shots = dir / "shots";
  ChildResult run = RunChild({EMBERLYN_EXE, "run", "--fast", "--content", host.BaseUrl(), "--data",
                              (dir / "data").string(), "--screen", "960x540", "--capture", shots.string()});
  host.Stop();
  ASSERT_EQ(run.exitCode, 0) << run.Text();
  int open = run.Find("lua: widgets: panel open, calendar ");
  ASSERT_GE(open, 0) << run.Text();
  EXPECT_GT(open, run.Find("player: event GameInited"));
  // The calendar opens on today's month, in Chinese.
  EXPECT_TRUE(
      std::regex_search(run.lines[size_t(open)], std::regex("calendar \\d{4}年\\d{1,2}月\\d{1,2}日, radar of 5")))
      << run.lines[size_t(open)];
  EXPECT_EQ(run.Find("attempt to"), -1) << run.Text();  // no script error

  std::vector<fs::path> files;
  for (auto& e : fs::directory_iterator(shots)) files.push_back(e.path());
  ASSERT_EQ(files.size(), 1u);
  // Kept in the build tree to look at: <build>/captures/widgets_demo.png.
  fs::create_directories(fs::path(EMBERLYN_BINARY_DIR) / "captures");
  fs::copy_file(files[0], fs::path(EMBERLYN_BINARY_DIR) / "captures" / "widgets_demo.png",
                fs::copy_options::overwrite_existing);
  engine::Texture2D t;
  std::string bytes = emberlyn::testing::ReadFile(files[0]);
  ASSERT_TRUE(t.LoadImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  // The panel (dark blue-grey) fills the middle; the calendar's title bar (orange) right of centre;
  // the radar (light blue) left of centre.
  auto px = [&](int x, int y) { return t.GetPixel32(x, t.height() - 1 - y); };  // y from the top
  EXPECT_NEAR(px(480, 470).b, 56, 6);
  engine::Color32 title = px(650, 140);
  EXPECT_GT(title.r, 180);
  EXPECT_LT(title.b, 120);
  engine::Color32 radar = px(330, 270);
  EXPECT_GT(radar.b, 180);

  // The five attribute names sit centred on the chart's spokes, 110 past its centre (330, 280),
  // clockwise from the top; the rising gain numbers (yellow to red) cover none of them.
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE("name " + std::to_string(i));
    const double a = i * 72 * 3.14159265358979 / 180;
    const int cx = 330 + static_cast<int>(std::lround(std::sin(a) * 110));
    const int cy = 280 - static_cast<int>(std::lround(std::cos(a) * 110));
    double sx = 0, sy = 0;
    int text = 0, numbers = 0;
    for (int y = cy - 14; y <= cy + 14; ++y)
      for (int x = cx - 34; x <= cx + 34; ++x) {
        engine::Color32 c = px(x, y);
        if (c.r > 150 && c.g > 150 && c.b > 130 && std::abs(c.r - c.b) < 60) {
          sx += x;
          sy += y;
          ++text;
        }
        if (c.r > 200 && c.b < 140 && c.r - c.b > 80) ++numbers;
      }
    ASSERT_GT(text, 20) << "the name is drawn near (" << cx << ", " << cy << ")";
    EXPECT_NEAR(sx / text, cx, 4);
    EXPECT_NEAR(sy / text, cy, 4);
    EXPECT_EQ(numbers, 0) << "a gain number over the name";
  }
}

}  // namespace
