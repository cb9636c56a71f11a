// The game of docs/first-game.md, end to end: the guide's file blocks are the content. They are
// copied out of the page (with the demo's HUD assets, as the guide says), packed and run with
// `emberlyn pack` and `emberlyn run --fast --capture`; the captured frame must show the hero's head
// title, its damage numbers, the bag's rows and the panel. Then the guide's changed file is packed
// again and a second run on the same data folder fetches only that change and shows it. A start
// with no game server still shows the game, and its frames follow the panel's pop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/assets/Texture2D.h"
#include "tests/support/golden.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/test_run_support.h"

namespace fs = std::filesystem;
using emberlyn::testing::ChildOptions;
using emberlyn::testing::ChildResult;
using emberlyn::testing::RunChild;

namespace {

// The guide's code blocks that name a file: "```lua file=Lua/Main.lua" opens one; a trailing
// "update" marks the changed copy that the change-and-update step packs over the first.
struct GuideFiles {
  std::map<std::string, std::string> first, update;
  std::string error;
};

GuideFiles ReadGuide(const std::string& markdown) {
  GuideFiles out;
  std::istringstream in(markdown);
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    if (line.rfind("```", 0) != 0) continue;
    const size_t at = line.find(" file=");
    if (at == std::string::npos) {
      // A block without a file name (a shell line, a layout): skip to its end.
      if (line.size() > 3) {
        while (std::getline(in, line) && line != "```") ++lineNo;
        ++lineNo;
      }
      continue;
    }
    std::string rest = line.substr(at + 6);
    bool update = false;
    if (const size_t sp = rest.find(' '); sp != std::string::npos) {
      update = rest.substr(sp + 1) == "update";
      if (!update) out.error = "line " + std::to_string(lineNo) + ": unknown block mark '" + rest.substr(sp + 1) + "'";
      rest.resize(sp);
    }
    const fs::path rel(rest);
    if (rel.is_absolute() || rest.find("..") != std::string::npos)
      out.error = "line " + std::to_string(lineNo) + ": file name leaves the content: " + rest;
    std::string body;
    bool closed = false;
    while (std::getline(in, line)) {
      ++lineNo;
      if (line == "```") {
        closed = true;
        break;
      }
      body += line + "\n";
    }
    if (!closed) out.error = "block " + rest + " is not closed";
    auto& files = update ? out.update : out.first;
    if (files.count(rest)) out.error = "two blocks for " + rest;
    files[rest] = body;
  }
  return out;
}

void WriteFiles(const fs::path& root, const std::map<std::string, std::string>& files) {
  for (const auto& [rel, body] : files) {
    fs::create_directories((root / rel).parent_path());
    emberlyn::testing::WriteFile(root / rel, body);
  }
}

struct Frame {
  engine::Texture2D t;
  int width() const { return t.width(); }
  int height() const { return t.height(); }
  engine::Color32 At(int x, int y) const { return t.GetPixel32(x, t.height() - 1 - y); }  // y from the top
};

bool LoadFrame(const fs::path& png, Frame& frame) {
  const std::string bytes = emberlyn::testing::ReadFile(png);
  return frame.t.LoadImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

bool LoadOnlyFrame(const fs::path& shots, Frame& frame) {
  std::vector<fs::path> files;
  for (auto& e : fs::directory_iterator(shots)) files.push_back(e.path());
  return files.size() == 1 && LoadFrame(files[0], frame);
}

bool Near(engine::Color32 a, int r, int g, int b, int tol = 4) {
  return std::abs(a.r - r) <= tol && std::abs(a.g - g) <= tol && std::abs(a.b - b) <= tol;
}

// Pixels of a box (x0..x1, y0..y1 from the top) for which `pick` holds.
template <class Pick>
int Count(const Frame& f, int x0, int y0, int x1, int y1, Pick pick) {
  int n = 0;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) n += pick(f.At(x, y)) ? 1 : 0;
  return n;
}

// The topmost row of a box holding a pixel for which `pick` holds, or -1.
template <class Pick>
int TopRow(const Frame& f, int x0, int y0, int x1, int y1, Pick pick) {
  for (int y = y0; y <= y1; ++y)
    if (Count(f, x0, y, x1, y, pick) > 0) return y;
  return -1;
}

const auto kBarGreen = [](engine::Color32 c) { return c.g > 150 && c.r < 120 && c.b < 120; };
const auto kNumberRed = [](engine::Color32 c) { return c.r > 150 && c.g < 90 && c.b < 90; };
const auto kLight = [](engine::Color32 c) { return c.r > 200 && c.g > 190; };

// What the guide's screen must show (1280 x 720): the hero's title and numbers in the middle of the
// world, the bag down the left (its view from (20, 80), rows of 48 + 8 px, the icon 36 px square 6 px
// in, colours by item), the panel at the top right (x 900..1260, y 80..300) in the theme's colour.
void ExpectTheGuidesScreen(const Frame& f, int panelR, int panelG, int panelB) {
  ASSERT_EQ(f.width(), 1280);
  ASSERT_EQ(f.height(), 720);

  // The title: the bar's green fill over the hero (near the screen's centre line), and the name's
  // light glyphs just above the bar.
  const int barTop = TopRow(f, 560, 250, 720, 470, kBarGreen);
  ASSERT_GE(barTop, 0) << "no life bar over the hero";
  EXPECT_GE(Count(f, 560, barTop, 720, barTop + 12, kBarGreen), 100) << "the bar's fill";
  EXPECT_GE(Count(f, 570, barTop - 30, 710, barTop - 2, kLight), 40) << "the name's glyphs above the bar";
  // The cube below the title: the scene is drawn (the boot screen's overlay is gone).
  EXPECT_GT(Count(f, 620, barTop + 40, 660, barTop + 120,
                  [](engine::Color32 c) { return c.r > 120 && std::abs(c.r - c.b) < 12; }),
            1000)
      << "the hero's grey block";

  // The numbers: red digits over the hero, below its title.
  EXPECT_GE(Count(f, 540, barTop + 14, 740, 620, kNumberRed), 60) << "damage numbers over the hero";

  // The bag: the first rows' icons in their items' colours, and the row's grey between icon and label.
  const int kIcon[5][3] = {{230, 89, 77}, {77, 179, 102}, {77, 128, 230}, {242, 191, 64}, {166, 102, 217}};
  for (int item = 0; item < 10; ++item) {
    const int y = 80 + 8 + item * 56 + 24;
    const int* c = kIcon[item % 5];
    EXPECT_TRUE(Near(f.At(20 + 8 + 6 + 18, y), c[0], c[1], c[2]))
        << "item " << item + 1 << "'s icon: " << int(f.At(52, y).r) << "," << int(f.At(52, y).g) << ","
        << int(f.At(52, y).b);
    EXPECT_TRUE(Near(f.At(20 + 8 + 6 + 36 + 4, y), 77, 82, 97)) << "item " << item + 1 << "'s row";
  }
  // The rows' labels: light glyphs right of the icons.
  EXPECT_GE(Count(f, 80, 88, 330, 88 + 48, kLight), 30) << "the first row's label";
  // Between two rows the view's own colour.
  EXPECT_TRUE(Near(f.At(200, 80 + 8 + 48 + 4), 51, 56, 69)) << "the gap between the first rows";

  // The panel, popped in to its full size: its colour at its corners and a heading in it.
  for (auto [x, y] : {std::pair{905, 85}, std::pair{1255, 85}, std::pair{905, 295}, std::pair{1255, 295}})
    EXPECT_TRUE(Near(f.At(x, y), panelR, panelG, panelB))
        << "panel at (" << x << ", " << y << "): " << int(f.At(x, y).r) << "," << int(f.At(x, y).g) << ","
        << int(f.At(x, y).b);
  EXPECT_FALSE(Near(f.At(895, 200), panelR, panelG, panelB)) << "the panel ends at x 900";
  EXPECT_GE(Count(f, 960, 100, 1200, 140, kLight), 60) << "the panel's heading";
}

void ExpectCleanRun(const ChildResult& r, const std::string& login = "first game: login done: ") {
  ASSERT_EQ(r.exitCode, 0) << r.Text();
  const int main = r.Find("first game: Main");
  ASSERT_GE(main, 0) << r.Text();
  // No script error once the scripts run (a first run logs the missing version list before).
  EXPECT_EQ(r.Find("error: ", main), -1) << r.Text();
  EXPECT_EQ(r.Find("traceback", main), -1) << r.Text();
  EXPECT_GE(r.Find("errors=0"), 0) << r.Text();
  EXPECT_GE(r.Find(login), 0) << r.Text();
  EXPECT_GT(r.Find("first game: panel open"), r.Find("[BootScreen] view: none")) << r.Text();
  EXPECT_GE(r.Find("first game: bye"), 0) << r.Text();
}

// The guide's pack and run steps: packs `src` into `out`, runs it on `data` with the last frame
// captured into `shots`, and checks that the run was clean and wrote that one frame.
void PackAndRun(const fs::path& src, const fs::path& out, const fs::path& data, const fs::path& shots, ChildResult& run,
                Frame& frame) {
  ChildResult pack = RunChild({EMBERLYN_EXE, "pack", src.string(), out.string()});
  ASSERT_EQ(pack.exitCode, 0) << pack.Text();
  run = RunChild(
      {EMBERLYN_EXE, "run", "--content", out.string(), "--data", data.string(), "--fast", "--capture", shots.string()});
  ExpectCleanRun(run);
  ASSERT_TRUE(LoadOnlyFrame(shots, frame));
}

// The guide's first content, as its first step lays it out in `src`: the file blocks (not the
// changed copies) and the demo's HUD assets.
GuideFiles LayOutTheGuidesGame(const fs::path& src) {
  const fs::path source(EMBERLYN_SOURCE_DIR);
  GuideFiles guide = ReadGuide(emberlyn::testing::ReadFile(source / "docs/first-game.md"));
  WriteFiles(src, guide.first);
  fs::create_directories(src / "Assets/ArtAssets");
  fs::copy(source / "demo/Assets/ArtAssets/HudAssets", src / "Assets/ArtAssets/HudAssets", fs::copy_options::recursive);
  return guide;
}

TEST(FirstGame, TheGuidesGameRunsAndItsFrameMatchesTheGolden) {
  emberlyn::testing::TempDir dir;
  const fs::path src = dir / "my-game", out = dir / "my-game-content", data = dir / "data";
  const GuideFiles guide = LayOutTheGuidesGame(src);
  ASSERT_EQ(guide.error, "");
  ASSERT_TRUE(guide.first.count("Lua/Main.lua"));
  ASSERT_EQ(guide.update.size(), 1u);

  ChildResult first;
  Frame frame;
  ASSERT_NO_FATAL_FAILURE(PackAndRun(src, out, data, dir / "shots", first, frame));
  EXPECT_GE(first.Find("first game: save says this is start 1"), 0) << first.Text();
  ExpectTheGuidesScreen(frame, 41, 56, 92);
  // The guide shows this frame: the picture in the page is the golden.
  emberlyn::testing::ExpectMatchesGolden(frame.t, "tests/tools/golden/first_game.png", 3);

  // Change and update: the changed theme packed over the first content, and a second run on the
  // same data folder fetches that bundle alone (and the manifest naming its new hash).
  WriteFiles(src, guide.update);
  ChildResult second;
  Frame changed;
  ASSERT_NO_FATAL_FAILURE(PackAndRun(src, out, data, dir / "shots2", second, changed));
  EXPECT_GE(second.Find("first game: save says this is start 2"), 0) << second.Text();
  EXPECT_GE(second.Find("downloaded=2 "), 0) << second.Text();
  EXPECT_GE(second.Find("files=lua_ui.content,manifest.content"), 0) << second.Text();
  EXPECT_EQ(second.Find("AndroidRelease/res"), -1) << "the container is not fetched again\n" << second.Text();
  ExpectTheGuidesScreen(changed, 36, 82, 48);

  // A third start with nothing changed fetches nothing.
  ChildResult third = RunChild({EMBERLYN_EXE, "run", "--content", out.string(), "--data", data.string(), "--fast"});
  ASSERT_EQ(third.exitCode, 0) << third.Text();
  EXPECT_GE(third.Find("downloaded=0 "), 0) << third.Text();
}

// The guide's login sends through pcall: with no game server listening the send fails at once, and
// the game still starts with no script error. Frames through the start show the boot screen's flat
// overlay until it lifts, then the panel popping in about its centre, then the panel whole.
TEST(FirstGame, WithNoGameServerTheGuidesGameStartsOfflineAndItsPanelPopsIn) {
  emberlyn::testing::TempDir dir;
  const fs::path src = dir / "my-game", out = dir / "my-game-content";
  ASSERT_EQ(LayOutTheGuidesGame(src).error, "");
  ChildResult pack = RunChild({EMBERLYN_EXE, "pack", src.string(), out.string()});
  ASSERT_EQ(pack.exitCode, 0) << pack.Text();
  const fs::path shots = dir / "shots";
  std::string frames;
  for (int n = 10; n <= 70; n += 2) frames += (frames.empty() ? "" : ",") + std::to_string(n);
  ChildOptions options;
  options.env = {"EMBERLYN_SIGN_KEY=guide-test-key"};
  ChildResult run =
      RunChild({EMBERLYN_EXE, "run", "--content", out.string(), "--data", (dir / "data").string(), "--fast", "--server",
                "127.0.0.1:1", "--capture", shots.string(), "--capture-frames", frames},
               options);
  ExpectCleanRun(run, "first game: login failed: no game server");

  auto isPanel = [](engine::Color32 c) { return Near(c, 41, 56, 92); };
  int overlay = 0, popping = 0, whole = 0, firstPop = -1, lastOverlay = -1;
  for (int n = 10; n <= 70; n += 2) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06d.png", n);
    Frame f;
    ASSERT_TRUE(LoadFrame(shots / name, f)) << name;
    const engine::Color32 corner = f.At(2, 2);
    const bool flat =
        Count(f, 0, 0, 1279, 719, [&](engine::Color32 c) { return !Near(c, corner.r, corner.g, corner.b, 0); }) == 0;
    if (flat) {
      ++overlay;
      lastOverlay = n;
    } else if (isPanel(f.At(1080, 190)) && !isPanel(f.At(905, 85))) {
      ++popping;
      if (firstPop < 0) firstPop = n;
    } else if (isPanel(f.At(905, 85)) && isPanel(f.At(1255, 295))) {
      ++whole;
    }
  }
  EXPECT_GE(overlay, 1) << "the boot screen's overlay before it lifts";
  EXPECT_GE(popping, 2) << "the panel part grown, about its centre";
  EXPECT_GE(whole, 5) << "the panel at its full size";
  EXPECT_GT(firstPop, lastOverlay) << "the pop starts once the overlay is gone";
}

}  // namespace
