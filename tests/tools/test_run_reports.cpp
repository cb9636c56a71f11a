// What `emberlyn run` and the content tools report: every kind of script error after Main counted
// for --strict, repeats collapsed, the reason of a prompt in English, download progress in fast
// runs, the boot screen hint on a capture, and the hints and refusals of pack, inspect and serve.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/tools/test_run_support.h"
#include "tools/ContentHost.h"
#include "tools/Packer.h"

namespace {

namespace fs = std::filesystem;
using namespace emberlyn::testing;

// Runs the executable as a child and judges it by what a user gets: the exit code, the log lines
// and the closing summary. The player tests work on a copy of the demo in a fixed order: change
// Main.lua if needed, pack, then run, as a change made after packing would not reach the player.
// Runs in one test share a data folder unless the test removes it. The tests of the content tools
// use small folders of their own and mostly check that a mistake is answered with a message that
// says what to do instead.
class PlayerReports : public emberlyn::testing::DemoCopyTest {
 protected:
  ChildResult Run(const std::vector<std::string>& extra = {}, const std::string& contentArg = "") {
    return RunPlayer(extra, {}, true, contentArg);
  }
  // Gives an empty string when the log has no summary, so a caller's search fails its check
  // instead of indexing with -1. Searching this one line also keeps a text found elsewhere in the
  // log from passing.
  static std::string Summary(const ChildResult& r) {
    int i = r.Find("player: summary");
    return i < 0 ? std::string() : r.lines[static_cast<size_t>(i)];
  }
};

// Each raises one error once Main returned; none of their messages names a ".lua" chunk of its own
// for the load case.
struct ErrorKind {
  const char* name;
  // Lua source appended to the demo's Main.lua, so it runs after the demo has defined its own
  // Main.
  const char* lua;
};

class StrictCountsEveryKind : public PlayerReports, public ::testing::WithParamInterface<ErrorKind> {};

// Packs once and runs twice, with --strict as the only difference in the command. The error must
// be counted both times, but only the strict run may turn it into exit code 1.
TEST_P(StrictCountsEveryKind, OneErrorAfterMainFailsAStrictRun) {
  AppendToMain(GetParam().lua);
  Pack();
  ChildResult loose = Run();
  EXPECT_EQ(loose.exitCode, 0) << loose.Text();
  EXPECT_NE(Summary(loose).find("errors=1 exit=0"), std::string::npos) << loose.Text();
  ChildResult strict = Run({"--strict"});
  EXPECT_EQ(strict.exitCode, 1) << strict.Text();
  EXPECT_NE(Summary(strict).find("errors=1 exit=1 (1 script error(s) after Main (--strict))"), std::string::npos)
      << strict.Text();
}

// The callbacks run again and again, so a flag lets each raise its error once and the count stays
// 1. Cases that need the demo started keep the old Main in a local and define a new one that calls
// it first. The step machine waits a frame so that its error comes after Main returned. The loaded
// chunk uses a global flag, since a chunk made by load cannot see the locals around it, and error
// level 0 keeps a position out of its message.
INSTANTIATE_TEST_SUITE_P(
    Kinds, StrictCountsEveryKind,
    ::testing::Values(ErrorKind{"callback",
                                "local once = false\nLooper.AddLateUpdate(function() if not once then once = true; "
                                "error('broken late update') end end)"},
                      ErrorKind{"step_machine",
                                "local start = Main\nfunction Main() start(); Routine.Start(function() "
                                "Routine.WaitFrame(); error('broken step machine') end) end"},
                      ErrorKind{"update_action",
                                "local once = false\nlocal start = Main\nfunction Main() start(); "
                                "AppBehaviour.BindUpdateAction(function() if not once then once = true; "
                                "error('broken update action') end end) end"},
                      ErrorKind{"listener",
                                "local start = Main\nfunction Main() start(); AppBehaviour.AddQuitAppListener("
                                "function() error('broken quit listener') end) end"},
                      ErrorKind{"load_chunk",
                                "local chunk = load('if not broken then broken = true; error(\"from a chunk\", 0) "
                                "end')\nLooper.AddUpdate(chunk)"}),
    [](const ::testing::TestParamInfo<ErrorKind>& info) { return std::string(info.param.name); });

TEST_F(PlayerReports, RepeatsOfOneErrorAreCollapsedAndAllCounted) {
  // The counter goes up before the error is raised; after it the line would never be reached and
  // the errors would not stop at 115.
  AppendToMain("local n = 0\nLooper.AddUpdate(function() if n < 115 then n = n + 1; error('again and again') end end)");
  Pack();
  ChildResult r = Run();
  ASSERT_EQ(r.exitCode, 0) << r.Text();
  static const std::regex repeated(R"(again and again \.\.\. repeated (\d+) times?$)");
  // Lines with the message are split in two groups: those that stand for one error each, and those
  // that end in "repeated N times", whose N is added up. The sum is needed because the repeats may
  // be reported over several lines.
  int full = 0;
  int64_t collapsed = 0;
  for (auto& l : r.lines) {
    if (l.find("error: ") == std::string::npos || l.find("again and again") == std::string::npos) continue;
    std::smatch m;
    if (std::regex_search(l, m, repeated))
      collapsed += std::stoll(m[1]);
    else
      ++full;
  }
  // Three errors in full and 112 collapsed make up the 115 raised, so none is lost or counted
  // twice.
  EXPECT_EQ(full, 3) << r.Text();
  EXPECT_EQ(collapsed, 112) << r.Text();
  // The spaces on both sides make the number match as a whole: 1150 would not pass.
  EXPECT_NE(Summary(r).find(" errors=115 "), std::string::npos) << r.Text();
  // Collapsed repeats must not bring their tracebacks along; 115 errors leave fewer than ten in
  // the log.
  EXPECT_LT(r.Count("stack traceback:"), 10) << r.Text();
}

// Covers two causes that both end with exit code 1: a device without a network and a host that
// does not answer. The summary must tell them apart, and for the second it must name the address
// that was tried.
TEST_F(PlayerReports, APromptIsExplainedInEnglishInTheSummary) {
  Pack();
  ChildResult offline = Run({"--reachability", "none"});
  EXPECT_EQ(offline.exitCode, 1) << offline.Text();
  EXPECT_NE(Summary(offline).find("the update stopped at a prompt: no network"), std::string::npos) << offline.Text();
  // A content host that is down: nothing listens on the port any more.
  emberlyn::tools::ContentHost host(content().string());
  ASSERT_TRUE(host.Start(0));
  const std::string url = host.BaseUrl();
  host.Stop();
  ChildResult down = Run({}, url);
  EXPECT_EQ(down.exitCode, 1) << down.Text();
  EXPECT_NE(Summary(down).find("the update failed: cannot fetch the version list " + url), std::string::npos)
      << down.Text();
}

TEST_F(PlayerReports, AFastRunShowsTheProgressOfALongDownloadAtMostTwiceASecond) {
  Pack();
  // The rate is derived from the packed size. A container of 3,000,000 bytes is served at
  // 1,000,001 bytes per second and takes just under three seconds; the + 1 keeps the rate above
  // zero for a tiny file.
  const auto res = fs::file_size(content() / "AndroidRelease/res");
  emberlyn::tools::ContentHost host(content().string());
  std::multimap<std::string, emberlyn::tools::ContentFault> faults;
  std::string err;
  // About three seconds of download whatever the machine.
  ASSERT_TRUE(
      emberlyn::tools::ParseContentFaults("AndroidRelease/res=rate:" + std::to_string(res / 3 + 1), &faults, &err))
      << err;
  // Set before the host starts, so the first request is already slowed down.
  host.SetFaults(std::move(faults));
  ASSERT_TRUE(host.Start(0));
  ChildResult r = Run({}, host.BaseUrl());
  host.Stop();
  ASSERT_EQ(r.exitCode, 0) << r.Text();
  // The groups are the log time in seconds, the bytes so far, the total and the percentage.
  // Anchoring both ends means that a progress line in another form is not counted.
  static const std::regex line(R"(^\[f\d+ (\d+\.\d+)s\] player: download (\d+)/(\d+) bytes \((\d+)%\)$)");
  std::vector<double> at;
  // Below zero so that a first report of 0 bytes still counts as progress.
  int64_t last = -1;
  for (auto& l : r.lines) {
    std::smatch m;
    if (!std::regex_search(l, m, line)) continue;
    at.push_back(std::stod(m[1]));
    EXPECT_EQ(std::stoll(m[3]), static_cast<long long>(res)) << l;
    // Strictly more each time: a report that repeats the same amount fails.
    EXPECT_GT(std::stoll(m[2]), last) << l;
    last = std::stoll(m[2]);
  }
  // Without two reports the loop below would have no gap to check and would pass on nothing.
  ASSERT_GE(at.size(), 2u) << r.Text();
  // A little under half a second, because the times are read back from the printed decimals.
  for (size_t i = 1; i < at.size(); ++i) EXPECT_GE(at[i] - at[i - 1], 0.49) << r.Text();
}

// Checks both sides of the hint: frame 1, taken while the boot screen is up, gets it, and a
// capture after the scripts took over does not. The data folder is removed in between, so the
// second run also starts from a fresh install.
TEST_F(PlayerReports, ACapturedFrameTheBootScreenCoversGetsAHint) {
  Pack();
  const fs::path shots = dir.path() / "shots";
  ChildResult r = Run({"--capture", shots.string(), "--capture-frames", "1"});
  ASSERT_EQ(r.exitCode, 0) << r.Text();
  EXPECT_TRUE(fs::exists(shots / "frame-000001.png"));
  EXPECT_NE(r.Find("warning: player: the boot screen still covers frame 1: nothing the game draws shows until the "
                   "scripts call AppMgr.OnGameInited()"),
            -1)
      << r.Text();
  // The last frame, long after the call: no hint.
  fs::remove_all(data());
  ChildResult last = Run({"--capture", shots.string()});
  ASSERT_EQ(last.exitCode, 0) << last.Text();
  // Shows that a frame was captured at all; otherwise the missing hint below would prove nothing.
  EXPECT_NE(last.Find("player: captured frame"), -1) << last.Text();
  EXPECT_EQ(last.Find("the boot screen still covers"), -1) << last.Text();
}

TEST(ContentTools, SkippedSourcesAreNamedAndContentWithoutMainIsRefused) {
  TempDir dir;
  const fs::path src = dir.path() / "src";
  // The lower-case folder name is the mistake under test: the script is there, but not where
  // packing looks for it.
  WriteFile(src / "lua/Main.lua", "function Main() end\n");
  WriteFile(src / "Other/readme.txt", "x");
  WriteFile(src / "Assets/Data/a.txt", "a");
  ChildResult r = RunChild({EMBERLYN_EXE, "pack", src.string(), (dir.path() / "out").string()}, QuickChild());
  EXPECT_EQ(r.exitCode, 1) << r.Text();
  EXPECT_NE(r.Find("warning: skipped lua/: folder not packed: only Lua/ and Assets/ are (the names are "
                   "case-sensitive: Lua/)"),
            -1)
      << r.Text();
  EXPECT_NE(r.Find("warning: skipped Other/: folder not packed"), -1) << r.Text();
  EXPECT_NE(r.Find("no Lua/Main.lua: the player starts there"), -1) << r.Text();
  // The trailing space separates the success line from the warnings, where "not packed" is
  // followed by a colon.
  EXPECT_EQ(r.Find("packed "), -1) << r.Text();

  // Fixed: the scripts where the player reads them; a file beside Lua/ and a non-script are named.
  fs::rename(src / "lua", src / "Lua");
  WriteFile(src / "Lua/notes.md", "x");
  WriteFile(src / "README", "x");
  // Same command and output folder as before. Skipped files are still named, but they are only
  // warnings and the exit code is now 0.
  ChildResult ok = RunChild({EMBERLYN_EXE, "pack", src.string(), (dir.path() / "out").string()}, QuickChild());
  EXPECT_EQ(ok.exitCode, 0) << ok.Text();
  EXPECT_NE(ok.Find("warning: skipped Lua/notes.md: not a Lua script"), -1) << ok.Text();
  EXPECT_NE(ok.Find("warning: skipped README: file not packed"), -1) << ok.Text();
  EXPECT_NE(ok.Find("warning: skipped Other/: folder not packed"), -1) << ok.Text();
  EXPECT_NE(ok.Find("packed "), -1) << ok.Text();
}

TEST(ContentTools, HintsPointAtWhatToGive) {
  TempDir dir;
  const fs::path src = dir.path() / "src";
  const fs::path out = dir.path() / "out";
  WriteFile(src / "Lua/Main.lua", "function Main() end\n");
  // Real packed content, so that the hints can name paths that exist in it.
  ASSERT_TRUE(emberlyn::tools::PackContent(src.string(), out.string(), 1).ok);
  fs::create_directories(dir.path() / "empty");
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string text;
  };
  const std::string platform = (out / "AndroidRelease").string();
  // Each row is a command given the wrong folder, with its exit code and the text it must print.
  // The hints are expected with the full path filled in: for the platform folder under "out", the
  // message has to name "out" itself.
  const std::vector<Case> cases = {
      {{"inspect", out.string()}, 2, "give one file in it, for example " + (out / "AndroidRelease/ver").string()},
      {{"inspect", platform}, 2, "give one file in it, for example " + platform + "/ver"},
      {{"inspect", (dir.path() / "empty").string()}, 2, "give one file: a ver, res, bundle or manifest"},
      {{"run", "--content", platform, "--data", (dir.path() / "d").string()},
       2,
       "--content " + platform +
           " is the AndroidRelease folder inside packed content; give the folder above it: " + out.string()},
      {{"serve", "content", platform}, 2, "give the folder above it: " + out.string()},
      {{"serve", "content", src.string()}, 2, src.string() + " is not packed content"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), EMBERLYN_EXE);
    // Adds the row's arguments to any failure message, as the checks below look the same for every
    // row.
    SCOPED_TRACE(::testing::PrintToString(c.args));
    ChildResult r = RunChild(args, QuickChild());
    EXPECT_EQ(r.exitCode, c.code) << r.Text();
    EXPECT_NE(r.Find(c.text), -1) << r.Text();
  }
}

TEST(ContentTools, HelpNamesEveryOption) {
  ChildResult top = RunChild({EMBERLYN_EXE, "--help"}, QuickChild());
  EXPECT_EQ(top.exitCode, 0);
  // These names are searched for in the general help, so an option added to the player can be
  // guarded by adding it to this list.
  for (const char* option :
       {"--strict", "--screen", "--capture", "--scene", "--press", "--scene-capture", "--version", "api"})
    EXPECT_NE(top.Find(option), -1) << option << "\n" << top.Text();
  // The subcommand answers --help with its own usage text and exit code 0, not with an error about
  // an unknown option.
  ChildResult api = RunChild({EMBERLYN_EXE, "api", "--help"}, QuickChild());
  EXPECT_EQ(api.exitCode, 0) << api.Text();
  EXPECT_NE(api.Find("usage: emberlyn api"), -1) << api.Text();
}

}  // namespace
