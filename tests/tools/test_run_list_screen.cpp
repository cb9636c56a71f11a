// The demo's list screen in `emberlyn run`: after the login the scripts show a 10,000-item grid,
// scroll it with injected drags, and a captured frame shows it.
#include <gtest/gtest.h>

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

// The bag's look, as demo/Lua/UI/ListScreen.lua builds it on a 1280 x 720 screen (y from the top):
// the view spans x 210..1070 and y 110..670; tiles of 206 x 96 with gaps of 8 and margins of 8, four
// per row; each tile's icon (64 x 64, 12 from the tile's left) takes colour index % 5.
constexpr int kViewTop = 110, kViewBottom = 670;
constexpr int kPitch = 104;
const engine::Color32 kIconColors[] = {
    {230, 89, 77, 255}, {77, 179, 102, 255}, {77, 128, 230, 255}, {242, 191, 64, 255}, {166, 102, 217, 255}};
// Centre of the icon of item `index` (0-based) once the content has moved up by `scrolled`.
int IconCentreY(int index, int scrolled) { return kViewTop + 8 + (index / 4) * kPitch + 48 - scrolled; }
int IconCentreX(int index) { return 210 + 8 + (index % 4) * 214 + 12 + 32; }

TEST(RunListScreen, TheDemoShowsAScrolledListScreenInTheCapturedFrame) {
  emberlyn::testing::TempDir dir;
  auto packed =
      emberlyn::tools::PackContent((fs::path(EMBERLYN_SOURCE_DIR) / "demo").string(), (dir / "content").string(), 1);
  ASSERT_TRUE(packed.ok) << packed.error;
  emberlyn::tools::ContentHost host((dir / "content").string());
  ASSERT_TRUE(host.Start(0));
  fs::path shots = dir / "shots";
  ChildResult r = RunChild({EMBERLYN_EXE, "run", "--fast", "--content", host.BaseUrl(), "--data",
                            (dir / "data").string(), "--capture", shots.string()});
  host.Stop();
  ASSERT_EQ(r.exitCode, 0) << r.Text();
  int shown = r.Find("list screen shown: 10000 items");
  ASSERT_GE(shown, 0) << r.Text();
  int scrolledAt = r.Find("list screen: 10000 items, 4 per line, first visible item ", shown);
  ASSERT_GT(scrolledAt, shown) << r.Text();
  std::smatch m;
  const std::string& line = r.lines[size_t(scrolledAt)];
  ASSERT_TRUE(std::regex_search(line, m, std::regex("first visible item (\\d+) after dragging (\\d+) px"))) << line;
  const int first = std::stoi(m[1]) - 1, scrolled = std::stoi(m[2]);
  // The first screen shows six rows (items 1 to 24): the drags took the list past it.
  EXPECT_GE(first, 24) << line;
  // The widgets panel opens over the list only after the drags.
  EXPECT_GT(r.Find("widgets: panel open", shown), scrolledAt) << r.Text();
  // No script error from the screen on (the first run's missing version list is logged before).
  EXPECT_EQ(r.Find("error: ", shown), -1) << r.Text();

  std::vector<fs::path> files;
  for (auto& e : fs::directory_iterator(shots)) files.push_back(e.path());
  ASSERT_EQ(files.size(), 1u);
  std::string bytes = emberlyn::testing::ReadFile(files[0]);
  engine::Texture2D t;
  ASSERT_TRUE(t.LoadImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  ASSERT_EQ(t.width(), 1280);
  ASSERT_EQ(t.height(), 720);
  auto px = [&](int x, int y) { return t.GetPixel32(x, t.height() - 1 - y); };  // y from the top
  auto near = [](engine::Color32 a, engine::Color32 b) {
    return std::abs(a.r - b.r) <= 3 && std::abs(a.g - b.g) <= 3 && std::abs(a.b - b.b) <= 3;
  };
  // The screen's dark background in the corner.
  EXPECT_NEAR(px(2, 2).r, 26, 2);
  EXPECT_NEAR(px(2, 2).b, 36, 2);

  // The frame shows the rows the drags brought up, where the scrolled distance puts them: down the
  // left edge of the view (beside the widgets panel) the first column's icons, and across the
  // bottom row (below the panel) all four, each in its item's colour. The first screen would show
  // other colours there, or tiles' gaps.
  int checked = 0, bottomRow = 0;
  for (int index = first - first % 4; index < 10000; index += 4) {
    const int y = IconCentreY(index, scrolled);
    if (y > kViewBottom - 24) break;
    if (y < kViewTop + 24) continue;
    for (int col = 0; col < 4; ++col) {
      const bool belowPanel = y > 570 + 24;
      if (col > 0 && !belowPanel) break;
      const int item = index + col;
      const int x = col == 0 ? 250 : IconCentreX(item);  // left of the panel (it starts at x 280)
      engine::Color32 got = px(x, y);
      EXPECT_TRUE(near(got, kIconColors[item % 5])) << "item " << item + 1 << " at (" << x << ", " << y
                                                    << "): " << int(got.r) << "," << int(got.g) << "," << int(got.b);
      ++checked;
      if (belowPanel) ++bottomRow;
    }
  }
  EXPECT_GE(checked, 5) << "rows of icons down the view";
  EXPECT_EQ(bottomRow, 4) << "the bottom row below the panel";
  // Between two rows the view's own colour shows through the tiles' gap.
  const int gap = kViewTop + 8 + (first / 4 + 1) * kPitch - 4 - scrolled;
  if (gap > kViewTop && gap < 150) {
    EXPECT_TRUE(near(px(250, gap), engine::Color32{51, 56, 69, 255})) << gap;
  }
}

}  // namespace
