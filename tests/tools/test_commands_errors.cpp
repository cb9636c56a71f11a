// What the commands answer to a user's mistakes, to --help and --version, and the player's exit
// codes where the truth matters (CI reads them).
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/tools/test_run_support.h"
#include "tools/ContentHost.h"
#include "tools/Packer.h"
#include "resources/Versions.h"

namespace fs = std::filesystem;
using emberlyn::testing::ChildOptions;
using emberlyn::testing::ChildResult;
using emberlyn::testing::RunChild;
using emberlyn::testing::TempDir;
using emberlyn::testing::WriteFile;

namespace {

ChildOptions Quick() { return emberlyn::testing::QuickChild(); }

TEST(Commands, MistakesAreReportedAsTheUsersOwn) {
  TempDir dir;
  WriteFile(dir.path() / "afile", "x");
  fs::create_directories(dir.path() / "unpacked/Lua");
  const std::string file = (dir.path() / "afile").string();
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string text;
  };
  std::vector<Case> cases = {
      {{"run", "--server", "localhost:abc"}, 2, "--server port wants a number from 1 to 65535"},
      {{"run", "--server", "a:b:c"}, 2, "--server wants HOST:PORT"},
      {{"run", "--server", "h:0"}, 2, "from 1 to 65535"},
      {{"run", "--data", file}, 2, "is not a folder"},
      {{"run", "--data", file + "/sub"}, 2, "cannot be made"},
      {{"run", "--content", (dir.path() / "unpacked").string(), "--data", (dir.path() / "d").string()},
       2,
       "is not packed content"},
      {{"serve", "game", "--port", "70000"}, 2, "--port wants a number from 0 to 65535, not \"70000\""},
      {{"serve", "game", "--push-ms", "1e9"}, 2, "--push-ms wants a number"},
      {{"serve", "content", dir.path().string(), "--port", "-1"}, 2, "--port wants a number"},
      {{"inspect", dir.path().string()}, 2, "is a folder"},
      {{"pack", "a", "b", "--version", "7x"}, 2, "--version wants a number"},
      {{"frobnicate"}, 2, "unknown command \"frobnicate\""},
      {{"serve", "files"}, 2, "unknown server \"files\""},
  };
  for (auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), EMBERLYN_EXE);
    SCOPED_TRACE(::testing::PrintToString(c.args));
    ChildResult r = RunChild(args, Quick());
    EXPECT_EQ(r.exitCode, c.code) << r.Text();
    EXPECT_NE(r.Find(c.text), -1) << r.Text();
    EXPECT_EQ(r.Find("stoi"), -1) << r.Text();
  }
}

TEST(Commands, EveryCommandAnswersHelpAndVersion) {
  for (std::vector<std::string> args : {std::vector<std::string>{"--help"},
                                        {"run", "--help"},
                                        {"pack", "--help"},
                                        {"inspect", "--help"},
                                        {"serve", "content", "--help"},
                                        {"serve", "game", "--help"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    args.insert(args.begin(), EMBERLYN_EXE);
    ChildResult r = RunChild(args, Quick());
    EXPECT_EQ(r.exitCode, 0) << r.Text();
    EXPECT_NE(r.Find("usage: emberlyn"), -1) << r.Text();
  }
  ChildResult v = RunChild({EMBERLYN_EXE, "--version"}, Quick());
  EXPECT_EQ(v.exitCode, 0);
  EXPECT_NE(v.Find("emberlyn 0."), -1) << v.Text();
}

// The player against the demo, changed where a case needs it (packed anew for every run).
class PlayerExit : public emberlyn::testing::DemoCopyTest {
 protected:
  ChildResult Run(std::vector<std::string> extra = {}, ChildOptions options = {}, bool fast = true) {
    Pack();
    return RunPlayer(extra, options, fast);
  }
};

TEST_F(PlayerExit, StoppingAtTheFirstFrameEndsCleanlyWhileTheWebWorkerSetsUp) {
  // The web worker sets libcurl and the TLS library up as the player starts; a run that ends at
  // once exits while that may still be going on, which must neither crash nor hang the exit.
  for (int run = 0; run < 8; ++run) {
    ChildOptions options;
    options.timeoutSeconds = 30;
    ChildResult r = Run({"--frames", "1"}, options);
    ASSERT_EQ(r.signal, 0) << r.Text();
    ASSERT_EQ(r.exitCode, 3) << r.Text();  // the frame limit came before Main
  }
}

TEST_F(PlayerExit, NoMainFunctionIsABootFailure) {
  AppendToMain("Main = nil");
  ChildResult r = Run();
  EXPECT_EQ(r.exitCode, 1) << r.Text();
  EXPECT_NE(r.Find("Main.lua defines no function Main"), -1) << r.Text();
  EXPECT_EQ(r.Find("player: Main returned"), -1);
}

TEST_F(PlayerExit, ScriptErrorsAfterMainAreCountedAndStrictFailsOnThem) {
  AppendToMain(
      "local failed = false\nLooper.AddUpdate(function() if not failed then failed = true; "
      "error('broken after Main') end end)");
  ChildResult loose = Run();
  EXPECT_EQ(loose.exitCode, 0) << loose.Text();
  EXPECT_NE(loose.Find("errors=1 exit=0"), -1) << loose.Text();
  ChildResult strict = Run({"--strict"});
  EXPECT_EQ(strict.exitCode, 1) << strict.Text();
  EXPECT_NE(strict.Find("errors=1 exit=1"), -1) << strict.Text();
}

TEST_F(PlayerExit, StoppedBeforeMainIsNoSuccess) {
  ChildOptions o;
  o.onLine = [](const std::string& line, const std::function<void(int)>& signal) {
    if (line.find("player: data folder") != std::string::npos) signal(SIGTERM);
  };
  ChildResult r = Run({}, o);
  EXPECT_EQ(r.exitCode, 128 + SIGTERM) << r.Text();
  EXPECT_NE(r.Find("exit=143 (SIGTERM)"), -1) << r.Text();
}

TEST_F(PlayerExit, ASecondPlayerOnTheSameDataFolderIsRefused) {
  ChildResult second;
  bool started = false;
  ChildOptions o;
  o.onLine = [&](const std::string& line, const std::function<void(int)>&) {
    if (started || line.find("player: data folder") == std::string::npos) return;
    started = true;
    second =
        RunChild({EMBERLYN_EXE, "run", "--fast", "--content", content().string(), "--data", data().string()}, Quick());
  };
  ChildResult first = Run({}, o, false);  // in real time: it plays for seconds, holding the folder
  EXPECT_EQ(first.exitCode, 0) << first.Text();
  ASSERT_TRUE(started);
  EXPECT_EQ(second.exitCode, 1) << second.Text();
  EXPECT_NE(second.Find("is in use by another player"), -1) << second.Text();
}

}  // namespace

namespace {

// The frame of the first line containing text, or -1.
int FrameOfLine(const ChildResult& r, const std::string& text) {
  int i = r.Find(text);
  if (i < 0) return -1;
  const std::string& l = r.lines[static_cast<size_t>(i)];
  return l.rfind("[f", 0) == 0 ? std::atoi(l.c_str() + 2) : -1;
}

TEST_F(PlayerExit, FastRunsTakeTheSameFramesEveryTime) {
  std::vector<std::pair<int, int>> seen;  // (frame of Main, frames in all)
  for (int run = 0; run < 3; ++run) {
    fs::remove_all(data());  // each run installs from scratch: the download is part of it
    ChildResult r = Run();
    ASSERT_EQ(r.exitCode, 0) << r.Text();
    seen.emplace_back(FrameOfLine(r, "player: Main returned"), FrameOfLine(r, "player: summary"));
    // The progress text is logged when it changes, not once per frame of a wait.
    EXPECT_LE(r.Count("[BootScreen] text: 正在获取版本信息..."), 1) << r.Text();
    EXPECT_EQ(r.Count("] error: "), 0) << "a normal first install logs no error line\n" << r.Text();
  }
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(seen[1], seen[2]);
  // Waiting on loopback I/O costs frames only where the game itself waits.
  EXPECT_GT(seen[0].first, 0);
  EXPECT_LT(seen[0].first, 60);
}

}  // namespace

namespace {

TEST_F(PlayerExit, TheSummaryCountsTheBytesActuallyReceived) {
  auto p = emberlyn::tools::PackContent(src().string(), content().string(), 1);
  ASSERT_TRUE(p.ok) << p.error;
  std::string res = emberlyn::testing::ReadFile(content() / "AndroidRelease/res");
  auto list = vorn::Versions::LoadVersions((content() / "AndroidRelease/ver").string(), false);
  ASSERT_TRUE(list && !list->empty());
  // A partial download left by an earlier run: only the rest comes over the network.
  WriteFile(data() / "persistent/DLC" / list->front()->hash, res.substr(0, 1000));
  ChildResult r = Run();
  ASSERT_EQ(r.exitCode, 0) << r.Text();
  EXPECT_NE(r.Find("bytes=" + std::to_string(res.size() - 1000) + " "), -1) << r.Text();
}

}  // namespace
