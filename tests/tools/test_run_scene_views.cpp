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

// The demo runs as a real child process against content packed from a copy of the demo folder, so
// the test sees only its output lines and the file it leaves behind.
TEST(RunSceneViews, DemoSeesItsActorsLifeAndCapturesTheScreen) {
  emberlyn::testing::TempDir dir;
  fs::copy(fs::path(EMBERLYN_SOURCE_DIR) / "demo", dir / "src", fs::copy_options::recursive);
  auto packed = emberlyn::tools::PackContent((dir / "src").string(), (dir / "content").string(), 1);
  // An assertion ends the test here, since without packed content the child would have nothing to
  // load.
  ASSERT_TRUE(packed.ok) << packed.error;
  emberlyn::tools::ContentHost host((dir / "content").string());
  ASSERT_TRUE(host.Start(0));
  auto r = emberlyn::testing::RunChild({EMBERLYN_EXE, "run", "--fast", "--screen", "320x180", "--content",
                                        host.BaseUrl(), "--data", (dir / "data").string()});
  // RunChild returns only once the child has ended, so the host stays up for as long as the child
  // may ask for content.
  host.Stop();
  ASSERT_EQ(r.exitCode, 0) << r.Text();
  // Each search starts one line after the previous match, so the four messages must come in this
  // order. A match at index 12 makes the next search begin at 13.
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
  // The picture must have the size given by --screen.
  EXPECT_EQ(img.width, 320);
  EXPECT_EQ(img.height, 180);
}

}  // namespace
