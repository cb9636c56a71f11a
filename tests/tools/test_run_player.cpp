// `emberlyn run` end to end: the executable as a child process on a fresh data folder, against a
// content host in this process and the player's own test game server.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/tools/test_run_support.h"
#include "app/AppConst.h"
#include "tools/ContentHost.h"
#include "tools/GameServer.h"
#include "tools/Packer.h"
#include "tools/Player.h"
#include "resources/Versions.h"

namespace fs = std::filesystem;
using emberlyn::testing::ChildOptions;
using emberlyn::testing::ChildResult;
using emberlyn::testing::RunChild;
using emberlyn::testing::TempDir;
using emberlyn::testing::WriteFile;
using emberlyn::tools::ContentHost;
using emberlyn::tools::PackContent;

namespace {

// The frame number of a log line "[f<N> ...".
int FrameOf(const std::string& line) {
  // The expression is built once and shared by all calls. "[f12 0.20s] player: summary" gives 12;
  // a line without the frame prefix, such as a continued traceback, gives -1.
  static const std::regex re(R"(^\[f(\d+) )");
  std::smatch m;
  return std::regex_search(line, m, re) ? std::stoi(m[1]) : -1;
}

// Fixture that gives each test its own copy of the demo, its own packed content and its own data
// folder, all under one temporary folder. Runs within a test share the data folder, so a later run
// finds what an earlier one installed. Pack writes into the folder the host already serves, so
// packing again is how a test publishes a new version.
class RunPlayer : public ::testing::Test {
 protected:
  // The demo is copied because tests rewrite its scripts and must not touch the source tree.
  // Packing comes before the host starts, so version 1 is in place for the first request.
  void SetUp() override {
    fs::copy(fs::path(EMBERLYN_SOURCE_DIR) / "demo", src(), fs::copy_options::recursive);
    Pack(1);
    host = std::make_unique<ContentHost>(content().string());
    ASSERT_TRUE(host->Start(0));
  }
  void TearDown() override { host->Stop(); }

  fs::path src() const { return dir / "src"; }
  fs::path content() const { return dir / "content"; }
  fs::path data() const { return dir / "data"; }
  // An ASSERT here leaves only this helper, not its caller. During SetUp that still lets the host
  // be created, so TearDown has one to stop.
  void Pack(int version) {
    auto r = PackContent(src().string(), content().string(), version);
    ASSERT_TRUE(r.ok) << r.error;
    bundles = r.bundles;
  }
  // Extra options go after the fixed ones, and every call uses the same data folder. The host must
  // be started, because its address is read at this point.
  ChildResult Run(std::vector<std::string> extra = {}, ChildOptions options = {}) {
    std::vector<std::string> args = {EMBERLYN_EXE,    "run",    "--fast",       "--content",
                                     host->BaseUrl(), "--data", data().string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunChild(args, options);
  }
  // Resource files fetched from the content host since the last ResetStats, "ver" left out.
  std::multiset<std::string> Fetched() const {
    // A multiset keeps repeats: a file fetched twice is in it twice and fails a comparison with a
    // set that names it once.
    std::multiset<std::string> out;
    for (auto& r : host->Requests()) {
      // Only the last part of the request path counts, so "AndroidRelease/res" becomes "res".
      std::string name = fs::path(r.path).filename().string();
      if (name != "ver") out.insert(name);
    }
    return out;
  }
  // Lines must appear in this order.
  static void ExpectInOrder(const ChildResult& r, const std::vector<std::string>& texts) {
    // The search resumes on the line after each match. Two texts on the same log line therefore
    // cannot both be matched, and a text listed twice needs two lines.
    int at = 0;
    for (auto& t : texts) {
      int i = r.Find(t, at);
      ASSERT_GE(i, 0) << "missing after line " << at << ": " << t << "\n" << r.Text();
      at = i + 1;
    }
  }

  // Declared before the host so that it is destroyed after it: the served folder outlives the
  // server.
  TempDir dir;
  std::unique_ptr<ContentHost> host;
  // The bundle list of the latest Pack, kept for the test that rebuilds the version files by hand.
  std::vector<std::string> bundles;
};

// Three runs on one data folder, each relying on the one before: a full install, a run with
// nothing to fetch, and an update after a single script changed. ResetStats between them keeps the
// fetches of one run out of the next one's check.
TEST_F(RunPlayer, FirstRunInstallsSecondFindsItUpToDateThenOneChangedScriptUpdates) {
  ChildResult first = Run();
  ASSERT_EQ(first.exitCode, 0) << first.Text();
  ExpectInOrder(first, {
                           "[BootScreen] text: 正在获取版本信息...",
                           "player: event UpdateSuccess",
                           "player: event StartApp",
                           "player: loading the resource manifest",
                           "player: event ResourceMgrInited",
                           "player: starting the script engine",
                           "lua: 欢迎来到 Emberlyn",
                           "lua: cjson:",
                           "lua: lpeg:",
                           "lua: bit:",
                           "lua: pb:",
                           "lua: 正在登录游戏服务器 127.0.0.1:",
                           "gameserver: tcp action=1001",
                           "gameserver: tcp action=1008",
                           "lua: 登录成功，角色：勇者",
                           "player: event GameInited",
                           "lua: 演示结束",
                           "lua: quit listener",
                           "player: event ApplicationQuit",
                           "player: summary",
                       });
  EXPECT_GT(first.Find("player: Main returned"), first.Find("lua: pb:"));
  // Frames from StartApp to Main: one frame, the manifest's own time, two frames, one more frame.
  int startApp = FrameOf(first.lines[first.Find("player: event StartApp")]);
  EXPECT_EQ(FrameOf(first.lines[first.Find("player: loading the resource manifest")]), startApp + 1);
  // With the manifest ready in frame 10, the script engine must start in frame 12 and Main return
  // in frame 13. The distances are exact, so a boot step that takes one frame more or less fails
  // here.
  int inited = FrameOf(first.lines[first.Find("player: event ResourceMgrInited")]);
  int engineStart = FrameOf(first.lines[first.Find("player: starting the script engine")]);
  EXPECT_EQ(engineStart, inited + 2);
  EXPECT_EQ(FrameOf(first.lines[first.Find("player: Main returned")]), engineStart + 1);
  // Nothing installed: the whole container in one piece.
  EXPECT_EQ(Fetched(), (std::multiset<std::string>{"res"}));
  // The space after the number matters: without it "downloaded=1" would also match 10 or 12.
  EXPECT_NE(first.Find("downloaded=1 "), -1) << first.Text();
  EXPECT_NE(first.Find("exit=0 (scripts quit)"), -1);
  EXPECT_TRUE(fs::exists(data() / "persistent" / "DLC" / "res"));

  // Second run, against a game server of its own over HTTP: the deployment's key and account.
  emberlyn::tools::GameServerOptions gso;
  gso.httpPort = 0;
  // The key, account and password given to the server here must be the same as those in the
  // child's environment below, or the login and the signature check fail.
  gso.signKey = "k3y-of-the-test";
  gso.passwordKey = emberlyn::GameSetting::Instance().ClientPasswordKey();
  gso.roleName = "第二位勇者";
  gso.accounts["tester"] = "pw-of-the-test";
  emberlyn::tools::GameServer server(gso);
  ChildOptions env;
  env.env = {"EMBERLYN_SIGN_KEY=k3y-of-the-test", "EMBERLYN_ACCOUNT=tester", "EMBERLYN_PASSWORD=pw-of-the-test"};
  // Forgets the first run's requests, so that Fetched() tells only what the second run asked for.
  host->ResetStats();
  ChildResult second = Run({"--server", server.httpUrl()}, env);
  ASSERT_EQ(second.exitCode, 0) << second.Text();
  // Empty even if the version list was requested, since Fetched() leaves "ver" out.
  EXPECT_TRUE(Fetched().empty()) << second.Text();
  EXPECT_NE(second.Find("downloaded=0 bytes=0"), -1) << second.Text();
  EXPECT_NE(second.Find("lua: 登录成功，角色：第二位勇者"), -1) << second.Text();
  auto requests = server.requests();
  // The exact count rules out retries and extra calls: the login comes first, then one request
  // whose Sid holds the account name, which ties it to the account that logged in.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].actionId, 1001);
  EXPECT_EQ(requests[1].actionId, 1008);
  EXPECT_EQ(requests[1].Param("Sid"), "S-tester");
  for (auto& r : requests) EXPECT_TRUE(r.signatureOk && r.http);

  // One script changes; the new version carries that script's bundle and the manifest that lists it.
  std::string strings = emberlyn::testing::ReadFile(src() / "Lua" / "UI" / "Common" / "Strings.lua");
  // If the greeting is ever reworded in the demo, the test stops here instead of packing an
  // unchanged script and failing later for a less clear reason.
  auto at = strings.find("欢迎来到 Emberlyn");
  ASSERT_NE(at, std::string::npos);
  strings.replace(at, std::string("欢迎来到 Emberlyn").size(), "欢迎回到 Emberlyn 第二版");
  WriteFile(src() / "Lua" / "UI" / "Common" / "Strings.lua", strings);
  // The version number has to rise above the installed 1 for the player to see an update.
  Pack(2);
  host->ResetStats();
  ChildResult third = Run();
  ASSERT_EQ(third.exitCode, 0) << third.Text();
  // Equality, not inclusion: fetching the whole container "res" again, or any bundle that did not
  // change, fails the test.
  EXPECT_EQ(Fetched(), (std::multiset<std::string>{"lua_ui_common.content", "manifest.content"})) << third.Text();
  EXPECT_NE(third.Find("lua: 欢迎回到 Emberlyn 第二版"), -1) << third.Text();
  for (auto& line : third.lines) {
    const std::string old = "lua: 欢迎来到 Emberlyn";
    // The old greeting must not end any line. The length is compared first because the subtraction
    // is unsigned: on a shorter line it would wrap to a huge position and compare would throw.
    EXPECT_FALSE(line.size() >= old.size() && line.compare(line.size() - old.size(), old.size(), old) == 0) << line;
  }
}

// Stops a running player from outside and checks that it still goes through its normal shutdown,
// with the scripts' quit listener called before the quit event and the summary.
TEST_F(RunPlayer, StopSignalQuitsInOrderAndExitsZero) {
  ChildOptions options;
  // Makes sure the signal goes out once, and afterwards tells whether it went out at all.
  bool sent = false;
  options.onLine = [&](const std::string& line, const std::function<void(int)>& signal) {
    if (!sent && line.find("player: Main returned") != std::string::npos) {
      sent = true;
      // Sent only after Main returned, when the scripts have had the chance to register their quit
      // listener, which the log is checked for.
      signal(SIGTERM);
    }
  };
  // Real-time frames, so the demo is still playing when the signal arrives.
  ChildResult r =
      RunChild({EMBERLYN_EXE, "run", "--fps", "60", "--content", host->BaseUrl(), "--data", data().string()}, options);
  // Checked first, because a demo that played to its end would also exit with 0 and hide that no
  // signal was sent.
  ASSERT_TRUE(sent) << r.Text();
  EXPECT_EQ(r.exitCode, 0) << r.Text();
  ExpectInOrder(r, {"player: stop requested (SIGTERM)", "lua: quit listener", "player: event ApplicationQuit",
                    "player: summary"});
  EXPECT_NE(r.Find("(SIGTERM)"), -1);
}

// One way for the boot to fail. The name does two jobs: the test body compares it to choose what
// to break, and it becomes part of the test's name. A new case needs a matching branch there, or
// the boot runs undisturbed.
struct BootFailure {
  const char* name;
  std::vector<std::string> expect;  // in the log, in this order
};

class RunPlayerFailure : public RunPlayer, public ::testing::WithParamInterface<BootFailure> {};

// Breaks the content in the way the parameter names, then runs the player on an empty data folder.
// Every case must end with exit code 1, its messages in order and the code repeated in the log.
TEST_P(RunPlayerFailure, ExitsNonZeroWithAClearMessage) {
  const std::string name = GetParam().name;
  fs::path platform = content() / "AndroidRelease";
  if (name == "script error in Main") {
    // The script still loads; the error is raised only when Main is called, so the failure comes
    // after the engine has started.
    WriteFile(src() / "Lua" / "Main.lua", "function Main()\n  error(\"the demo broke on purpose\")\nend\n");
    Pack(2);
  } else if (name == "manifest error") {
    // A manifest bundle that the update installs (its record matches) but that holds no manifest.
    WriteFile(platform / "manifest.content", "this is not a bundle");
    // Has to follow the write, since the version files must describe the broken manifest for the
    // update to accept it. Calling Pack instead would write a good manifest over it.
    ASSERT_TRUE(vorn::Versions::BuildVersions(platform.string(), bundles, 2));
  } else if (name == "update failure") {
    // With no version list to fetch, the update itself fails, before the manifest or the scripts
    // come into play.
    fs::remove(platform / "ver");
  }
  ChildResult r = Run();
  EXPECT_EQ(r.exitCode, 1) << r.Text();
  ExpectInOrder(r, GetParam().expect);
  EXPECT_NE(r.Find("exit=1"), -1) << r.Text();
  // Holds for the script error too: there Main is entered but never returns normally.
  EXPECT_EQ(r.Find("player: Main returned"), -1);
}

INSTANTIATE_TEST_SUITE_P(
    Boot, RunPlayerFailure,
    ::testing::Values(BootFailure{"script error in Main",
                                  {"player: starting the script engine", "the demo broke on purpose",
                                   "player: boot failed: script error in Main", "player: event ApplicationQuit"}},
                      BootFailure{"manifest error",
                                  {"player: event UpdateSuccess", "player: loading the resource manifest",
                                   "player: event AssetManifestError \"key.UI_AssetManifestError\"",
                                   "player: boot failed: the resource manifest did not load"}},
                      BootFailure{"update failure",
                                  {"player: event UpdateFail",
                                   "[BootScreen] prompt: ", "player: boot failed: the update stopped at a prompt"}}),
    [](const ::testing::TestParamInfo<BootFailure>& info) {
      // GoogleTest allows only letters, digits and underscores in these names, so "manifest error"
      // becomes "manifest_error".
      std::string n = info.param.name;
      for (char& c : n)
        if (c == ' ') c = '_';
      return n;
    });

// Two frames are too few for the boot to reach Main. Code 3 keeps this end apart from a failed
// boot (1) and bad options (2), and the quit event and summary still come.
TEST_F(RunPlayer, AFrameLimitBeforeMainExitsThree) {
  ChildResult r = Run({"--frames", "2"});
  EXPECT_EQ(r.exitCode, 3) << r.Text();
  ExpectInOrder(r, {"player: stopped at the frame limit before Main returned", "player: event ApplicationQuit",
                    "player: summary frames=2 "});
}

TEST(RunOptions, BadOptionsExitTwo) {
  // The first list spells out its type because the braced lists after it have none from which the
  // loop could deduce one. The cases cover bad values, an unknown option and an option that lacks
  // its value.
  for (std::vector<std::string> args : {std::vector<std::string>{"--fps", "0"},
                                        {"--frames", "x"},
                                        {"--reachability", "5g"},
                                        {"--server", "nohost"},
                                        {"--what"},
                                        {"--content"}}) {
    // The program and its command go in front, so args[2] in the message below is the option under
    // test.
    args.insert(args.begin(), {EMBERLYN_EXE, "run"});
    ChildResult r = RunChild(args);
    EXPECT_EQ(r.exitCode, 2) << args[2] << "\n" << r.Text();
    EXPECT_NE(r.Find("usage: emberlyn run"), -1);
  }
}

}  // namespace

// A data folder that installed a newer pack than the demo's own (another build tree's, or one
// removed since) gets the demo packed past it instead of refusing it as older.
TEST(DemoContent, PacksPastWhatTheDataFolderInstalled) {
  TempDir dir;
  const std::string src = (fs::path(EMBERLYN_SOURCE_DIR) / "demo").string();
  const std::string out = (dir / "content").string();
  const std::string ver = (dir / "content/AndroidRelease/ver").string();
  // The last argument is the version the data folder has installed. With 0 and no content yet, the
  // demo is packed as version 1.
  auto first = emberlyn::tools::EnsureDemoContent(src, out, 0);
  ASSERT_TRUE(first.ok) << first.error;
  EXPECT_TRUE(first.packed);
  EXPECT_EQ(first.version, 1);
  // Content at version 1 is not behind an installed 1, so nothing is packed and the version stays.
  auto same = emberlyn::tools::EnsureDemoContent(src, out, 1);
  EXPECT_FALSE(same.packed);
  EXPECT_EQ(same.version, 1);
  // Content at 1 is behind an installed 4, so it is packed as 4 + 1 = 5, the lowest number that
  // counts as newer.
  auto behind = emberlyn::tools::EnsureDemoContent(src, out, 4);
  ASSERT_TRUE(behind.ok) << behind.error;
  EXPECT_TRUE(behind.packed);
  EXPECT_EQ(behind.version, 5);
  // Reads the version back from the file on disk, so the returned number alone is not taken as
  // proof.
  EXPECT_EQ(vorn::Versions::LoadVersion(ver), 5);
}
