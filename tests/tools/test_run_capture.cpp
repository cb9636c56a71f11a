// `emberlyn run --capture`: the frames asked for are drawn at the screen size and written as PNG.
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

// Every test packs the demo, serves it from this process and runs the player as a child that
// fetches it over HTTP. Each step needs the one before: the content must exist before it is
// served, and the host must be running before Run asks for its address.
class RunCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    auto r =
        emberlyn::tools::PackContent((fs::path(EMBERLYN_SOURCE_DIR) / "demo").string(), (dir / "content").string(), 1);
    ASSERT_TRUE(r.ok) << r.error;
    host = std::make_unique<emberlyn::tools::ContentHost>((dir / "content").string());
    // Port 0 lets the system pick a free port, so parallel test runs do not collide. BaseUrl is
    // therefore read later, in Run.
    ASSERT_TRUE(host->Start(0));
  }
  void TearDown() override { host->Stop(); }
  ChildResult Run(std::vector<std::string> extra) {
    std::vector<std::string> args = {EMBERLYN_EXE,           "run", "--fast", "--content", host->BaseUrl(), "--data",
                                     (dir / "data").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunChild(args);
  }
  std::vector<std::string> Files(const fs::path& d) {
    std::vector<std::string> out;
    for (auto& e : fs::directory_iterator(d)) out.push_back(e.path().filename().string());
    // Directory iteration has no defined order, so the names are sorted before they are compared
    // with a fixed list.
    std::sort(out.begin(), out.end());
    return out;
  }
  // Width and height of a PNG file, and its top-left pixel.
  static bool Decode(const fs::path& p, engine::Texture2D& t) {
    std::string bytes = emberlyn::testing::ReadFile(p);
    return t.LoadImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }

  emberlyn::testing::TempDir dir;
  // Declared after dir and so destroyed before it: the host is gone by the time its content folder
  // is deleted.
  std::unique_ptr<emberlyn::tools::ContentHost> host;
};

TEST_F(RunCapture, ListedFramesAreWrittenAtTheScreenSize) {
  fs::path shots = dir / "shots" / "nested";
  // The frame numbers are out of order, and the last lies beyond the end of the run. That one must
  // give a warning and leave the exit code at 0. The nested folder does not exist yet, so the
  // player has to create it.
  ChildResult r = Run({"--screen", "320x180", "--capture", shots.string(), "--capture-frames", "5,2,99999"});
  ASSERT_EQ(r.exitCode, 0) << r.Text();
  EXPECT_EQ(Files(shots), (std::vector<std::string>{"frame-000002.png", "frame-000005.png"}));
  EXPECT_NE(r.Find("player: captured frame 2 into "), -1) << r.Text();
  EXPECT_NE(r.Find("warning: player: frame 99999 was not captured"), -1) << r.Text();
  engine::Texture2D t;
  ASSERT_TRUE(Decode(shots / "frame-000005.png", t));
  EXPECT_EQ(t.width(), 320);
  EXPECT_EQ(t.height(), 180);
  // The boot scene's camera clears to its background: the frame is opaque.
  EXPECT_EQ(t.GetPixel32(0, 179).a, 255);
}

TEST_F(RunCapture, WithoutFrameNumbersTheLastFrameIsWritten) {
  fs::path shots = dir / "shots";
  ChildResult r = Run({"--capture", shots.string()});
  ASSERT_EQ(r.exitCode, 0) << r.Text();
  std::smatch m;
  // Kept in a named variable because the match results point into this string and are read further
  // down.
  std::string summary = r.lines.empty() ? "" : r.lines[r.Find("player: summary")];
  ASSERT_TRUE(std::regex_search(summary, m, std::regex("frames=(\\d+)"))) << r.Text();
  char name[32];
  // Frames are counted from 1, so the last frame's number equals the frame count: "frames=240"
  // would mean frame-000240.png.
  std::snprintf(name, sizeof(name), "frame-%06d.png", std::stoi(m[1]));
  EXPECT_EQ(Files(shots), (std::vector<std::string>{name}));
  engine::Texture2D t;
  ASSERT_TRUE(Decode(shots / name, t));
  // No --screen was given, so this is the default size.
  EXPECT_EQ(t.width(), 1280);
  EXPECT_EQ(t.height(), 720);
}

TEST_F(RunCapture, AFrameThatCannotBeWrittenIsAFailure) {
  fs::path shots = dir / "shots";
  // A file cannot be renamed over a folder, so frame 3 fails at its last step while frame 2 before
  // it still succeeds.
  fs::create_directories(shots / "frame-000003.png");  // a folder where the file should go
  ChildResult r = Run({"--capture", shots.string(), "--capture-frames", "2,3"});
  EXPECT_EQ(r.exitCode, 4) << r.Text();
  EXPECT_NE(r.Find("error: player: cannot write captured frame 3: cannot rename"), -1) << r.Text();
  EXPECT_NE(r.Find("exit=4 (capture not written)"), -1) << r.Text();
  EXPECT_TRUE(fs::exists(shots / "frame-000002.png"));
  // Nothing but the two names: the failed frame's temporary went.
  EXPECT_EQ(Files(shots), (std::vector<std::string>{"frame-000002.png", "frame-000003.png"}));
}

// Needs no packed content or host, because these options must be refused before anything is
// loaded.
TEST(RunCaptureOptions, BadCaptureOptionsExitTwo) {
  emberlyn::testing::TempDir dir;
  emberlyn::testing::WriteFile(dir / "file", "x");
  // Besides malformed sizes, the list covers frame numbers without a capture folder, an empty item
  // between commas, frame 0, and a folder that cannot be created because its parent is a regular
  // file.
  const std::vector<std::vector<std::string>> cases = {
      {"--screen", "0x720"},
      {"--screen", "1280"},
      {"--screen", "1280x"},
      {"--screen", "wxh"},
      {"--capture-frames", "3"},
      {"--capture", "x", "--capture-frames", "1,,2"},
      {"--capture", "x", "--capture-frames", "0"},
      {"--capture", (dir / "file" / "sub").string()},
  };
  for (auto args : cases) {
    // Puts five common arguments in front, so args[5] in the message below is the first option of
    // the case. The loop takes copies because the cases are const.
    args.insert(args.begin(), {EMBERLYN_EXE, "run", "--fast", "--data", (dir / "data").string()});
    ChildResult r = RunChild(args);
    EXPECT_EQ(r.exitCode, 2) << args[5] << "\n" << r.Text();
  }
}

}  // namespace
