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

TEST(RunListScreen, TheDemoShowsAScrolledListScreenInTheCapturedFrame) {
  emberlyn::testing::TempDir dir;
  auto packed = emberlyn::tools::PackContent((fs::path(EMBERLYN_SOURCE_DIR) / "demo").string(),
                                             (dir / "content").string(), 1);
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
  EXPECT_GT(r.Find("list screen: 10000 items, 4 per line, scrolled by injected drags", shown), shown) << r.Text();
  // No script error from the screen on (the first run's missing version list is logged before).
  EXPECT_EQ(r.Find("error: ", shown), -1) << r.Text();

  // The last frame: the screen's dark background in the corner, the grey bag panel in the middle.
  std::vector<fs::path> files;
  for (auto& e : fs::directory_iterator(shots)) files.push_back(e.path());
  ASSERT_EQ(files.size(), 1u);
  std::string bytes = emberlyn::testing::ReadFile(files[0]);
  engine::Texture2D t;
  ASSERT_TRUE(t.LoadImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  EXPECT_EQ(t.width(), 1280);
  EXPECT_EQ(t.height(), 720);
  auto corner = t.GetPixel32(2, 2);
  EXPECT_NEAR(corner.r, 26, 2);
  EXPECT_NEAR(corner.b, 36, 2);
  // Along a column through the panel, tiles and the panel's gaps alternate.
  int changes = 0;
  for (int y = 80, last = -1; y < 600; ++y) {
    int red = t.GetPixel32(420, y).r;  // the right end of the first column's tiles
    if (last >= 0 && std::abs(red - last) > 20) ++changes;
    last = red;
  }
  EXPECT_GE(changes, 6) << "rows of tiles in the panel";
}

}  // namespace
