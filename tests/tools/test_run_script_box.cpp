// Downloaded scripts stay in their box end to end: byte code is neither packed nor run, and a
// script that never returns cannot keep a stop signal from ending the player.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/assets/BundleFormat.h"
#include "tests/support/lua_chunks.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/test_run_support.h"
#include "tools/GameServer.h"
#include "tools/Packer.h"
#include "resources/Versions.h"

namespace fs = std::filesystem;
using emberlyn::testing::ChildOptions;
using emberlyn::testing::ChildResult;
using emberlyn::testing::LuaByteCodeOf;
using emberlyn::testing::RunChild;
using emberlyn::testing::TempDir;
using emberlyn::testing::WriteFile;

namespace {

class ScriptBox : public ::testing::Test {
 protected:
  fs::path src() const { return dir.path() / "src"; }
  fs::path content() const { return dir.path() / "content"; }
  void PackMain(const std::string& main) {
    WriteFile(src() / "Lua/Main.lua", main);
    WriteFile(src() / "Assets/Texts/a.txt", "hello");
    auto r = emberlyn::tools::PackContent(src().string(), content().string(), 1);
    ASSERT_TRUE(r.ok) << r.error;
    bundles = r.bundles;
  }
  ChildResult Run(const ChildOptions& options = {}) {
    return RunChild(
        {EMBERLYN_EXE, "run", "--fps", "60", "--content", content().string(), "--data", (dir.path() / "data").string()},
        options);
  }
  TempDir dir;
  std::vector<std::string> bundles;
};

TEST_F(ScriptBox, PackRefusesByteCodeAndInspectShowsItRefused) {
  WriteFile(src() / "Lua/Main.lua", "function Main() end\n");
  WriteFile(src() / "Lua/Game/Compiled.lua", LuaByteCodeOf("return 1"));
  ChildResult r = RunChild({EMBERLYN_EXE, "pack", src().string(), content().string()});
  EXPECT_NE(r.exitCode, 0) << r.Text();
  EXPECT_NE(r.Find("Lua/Game/Compiled.lua: Lua byte code is refused"), -1) << r.Text();

  WriteFile(dir.path() / "chunk.lua", LuaByteCodeOf("return 1"));
  ChildResult raw = RunChild({EMBERLYN_EXE, "inspect", (dir.path() / "chunk.lua").string()});
  EXPECT_EQ(raw.exitCode, 0) << raw.Text();
  EXPECT_NE(raw.Find("refused: Lua byte code"), -1) << raw.Text();

  engine::bundle::Writer w;
  std::string bc = LuaByteCodeOf("return 1");
  w.Add(engine::AssetKind::Bytes, "Assets/LuaBytes/Main.lua.bytes", std::vector<uint8_t>(bc.begin(), bc.end()));
  std::vector<uint8_t> bytes = w.Build();
  WriteFile(dir.path() / "lua.content", std::string(bytes.begin(), bytes.end()));
  ChildResult bundle = RunChild({EMBERLYN_EXE, "inspect", (dir.path() / "lua.content").string()});
  EXPECT_EQ(bundle.exitCode, 0) << bundle.Text();
  EXPECT_NE(bundle.Find("refused: Lua byte code"), -1) << bundle.Text();
}

// Content packed before the packer refused byte code still holds it: the player does not run it.
TEST_F(ScriptBox, ByteCodeInAnOlderBundleDoesNotRun) {
  PackMain("function Main() end\n");
  engine::bundle::Writer w;
  std::string bc = LuaByteCodeOf("function Main() print('byte code ran') end");
  w.Add(engine::AssetKind::Bytes, "Assets/LuaBytes/Main.lua.bytes", std::vector<uint8_t>(bc.begin(), bc.end()));
  w.SetMainAsset(0);
  std::vector<uint8_t> bytes = w.Build();
  fs::path platform = content() / "AndroidRelease";
  WriteFile(platform / "lua.content", std::string(bytes.begin(), bytes.end()));
  ASSERT_TRUE(vorn::Versions::BuildVersions(platform.string(), bundles, 2));
  ChildResult r = RunChild({EMBERLYN_EXE, "run", "--fast", "--frames", "300", "--content", content().string(), "--data",
                            (dir.path() / "data").string()});
  EXPECT_EQ(r.exitCode, 1) << r.Text();
  EXPECT_NE(r.Find("byte code is not loaded: Main.lua"), -1) << r.Text();
  EXPECT_EQ(r.Find("byte code ran"), -1) << r.Text();
}

struct Runaway {
  const char* name;
  const char* main;
  std::vector<std::string> env;
  int exitCode;
  const char* expect;  // a line of the log
};

class RunawayScript : public ScriptBox, public ::testing::WithParamInterface<Runaway> {};

// SIGTERM ends the player within 2 s whatever the script does, with the code of an orderly stop.
TEST_P(RunawayScript, StopSignalEndsThePlayer) {
  PackMain(GetParam().main);
  ChildOptions options;
  options.env = GetParam().env;
  options.timeoutSeconds = 60;
  bool sent = false;
  std::chrono::steady_clock::time_point sentAt;
  options.onLine = [&](const std::string& line, const std::function<void(int)>& signal) {
    if (!sent && line.find("lua: spinning") != std::string::npos) {
      sent = true;
      sentAt = std::chrono::steady_clock::now();
      signal(SIGTERM);
    }
  };
  ChildResult r = Run(options);
  const auto took = std::chrono::steady_clock::now() - sentAt;
  ASSERT_TRUE(sent) << r.Text();
  EXPECT_EQ(r.signal, 0) << r.Text();
  EXPECT_EQ(r.exitCode, GetParam().exitCode) << r.Text();
  EXPECT_NE(r.Find(GetParam().expect), -1) << r.Text();
  // The watchdog's own deadline, not the machine's speed, bounds this.
  EXPECT_LT(took, std::chrono::seconds(2)) << r.Text();
}

constexpr const char* kSpinInMain = "function Main()\n  print('spinning')\n  while true do end\nend\n";
constexpr const char* kSpinInUpdate =
    "function Main()\n"
    "  Looper.AddUpdate(function(dt)\n"
    "    print('spinning')\n"
    "    while true do end\n"
    "  end)\n"
    "end\n";

INSTANTIATE_TEST_SUITE_P(
    Watchdog, RunawayScript,
    ::testing::Values(
        // Before Main returned: the signal's own code.
        Runaway{"in Main", kSpinInMain, {}, 143, "did not quit within 1700 ms; exiting with 143"},
        // After Main: the running call is interrupted and the player quits in order.
        Runaway{
            "in an update action", kSpinInUpdate, {}, 0, "script call interrupted: the process is stopping (SIGTERM)"},
        // Without the time limit the JIT compiles the loop, which no hook reaches: the forced end.
        Runaway{"in a compiled loop",
                kSpinInUpdate,
                {"EMBERLYN_SCRIPT_TIME_MS=0"},
                0,
                "did not quit within 1700 ms; exiting with 0"}),
    [](const ::testing::TestParamInfo<Runaway>& info) {
      std::string n = info.param.name;
      for (char& c : n)
        if (c == ' ') c = '_';
      return n;
    });

// A script that points the client at a listener of its own gets a script error; the login (with the
// encoded password and its signature) never reaches that listener, over the socket or HTTP.
TEST_F(ScriptBox, TheLoginGoesOnlyToTheGivenGameServer) {
  emberlyn::tools::GameServerOptions o;
  o.httpPort = 0;
  emberlyn::tools::GameServer listener(o);
  PackMain(
      "function Main()\n"
      "  local client = GameNetClient.Create()\n"
      "  for _, url in ipairs({ '" +
      listener.socketUrl() + "', '" + listener.httpUrl() +
      "' }) do\n"
      "    local ok, err = pcall(client.SetUrl, client, url)\n"
      "    print('SetUrl ' .. tostring(ok) .. ' ' .. tostring(err))\n"
      "    pcall(client.Send, client, 1001, function() print('login answered') end, nil, false)\n"
      "  end\n"
      "end\n");
  ChildResult r = RunChild({EMBERLYN_EXE, "run", "--fast", "--frames", "120", "--content", content().string(), "--data",
                            (dir.path() / "data").string()});
  EXPECT_EQ(r.exitCode, 0) << r.Text();
  EXPECT_EQ(r.Count("lua: SetUrl false"), 2) << r.Text();
  EXPECT_NE(r.Find("is refused: not an allowed host (scripts reach only the hosts in EMBERLYN_SCRIPT_HOSTS"), -1)
      << r.Text();
  EXPECT_EQ(r.Find("login answered"), -1) << r.Text();
  EXPECT_TRUE(listener.requests().empty());
}

}  // namespace
