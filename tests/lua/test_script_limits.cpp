// What keeps downloaded scripts in their box beyond the library rules: no byte code on any path,
// a time limit per script call and a memory cap.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/assets/BundleFormat.h"
#include "tests/lua/host_fixture.h"
#include "tests/support/lua_chunks.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using emberlyn::testing::LuaByteCodeOf;
using emberlyn::testing::LuaHost;
using emberlyn::testing::WriteFile;

class ByteCode : public LuaHost {
 protected:
  void SetUp() override {
    LuaHost::SetUp();
    Pack({{"Main.lua", "function Main() end"}, {"lib/evil.lua", "EVIL_RAN = true"}});
    // A bundle made before the packer refused byte code: the script's text replaced by a chunk.
    engine::bundle::Writer w;
    std::string bc = LuaByteCodeOf("EVIL_RAN = true");
    ASSERT_FALSE(bc.empty());
    w.Add(engine::AssetKind::Bytes, "Assets/LuaBytes/lib/evil.lua.bytes", std::vector<uint8_t>(bc.begin(), bc.end()));
    w.SetMainAsset(0);
    std::vector<uint8_t> bytes = w.Build();
    WriteFile(dir / "out/AndroidRelease/lua_lib.content", std::string(bytes.begin(), bytes.end()));
    Start();
    eng().Frame();
  }
  std::string Errors() const {
    std::string all;
    for (const auto& l : log.lines(engine::LogType::Error)) all += l + "\n";
    return all;
  }
};

TEST_F(ByteCode, NoLoadPathRunsIt) {
  ASSERT_NE(mgr->luaState(), nullptr);
  const char* checks[] = {
      "local ok, err = pcall(require, 'lib.evil'); assert(not ok and err:find('byte code is not loaded: lib/evil.lua', "
      "1, true), err)",
      "local f, err = loadfile('lib/evil'); assert(f == nil and err:find('byte code is not loaded: lib/evil.lua', 1, "
      "true), err)",
      "local ok, err = pcall(dofile, 'lib/evil'); assert(not ok and err:find('byte code is not loaded', 1, true), err)",
      "local f, err = load(string.dump(function() end), '=dumped'); assert(f == nil and err == 'byte code is not "
      "loaded: dumped', err)",
      "local f, err = loadstring(string.dump(function() end)); assert(f == nil and err:find('byte code is not loaded', "
      "1, true), err)",
      // A reader function that hands byte code piece by piece is refused by the load mode.
      "local s = string.dump(function() end); local f = load(function() local r = s; s = nil; return r end); assert(f "
      "== nil)",
      "assert(EVIL_RAN == nil)",
  };
  for (const char* code : checks) EXPECT_TRUE(Run(code)) << code << "\n" << Errors();
  // The host's own runs of a script file refuse it as well.
  EXPECT_FALSE(mgr->luaState()->DoFile("lib/evil"));
  EXPECT_NE(Errors().find("byte code is not loaded: lib/evil.lua"), std::string::npos) << Errors();
  EXPECT_FALSE(mgr->luaState()->state().DoString(LuaByteCodeOf("EVIL_RAN = true"), "=inline"));
  EXPECT_TRUE(Run("assert(EVIL_RAN == nil)"));
}

class Limits : public LuaHost {
 protected:
  void SetUp() override {
    ::setenv("EMBERLYN_SCRIPT_TIME_MS", "200", 1);
    ::setenv("EMBERLYN_SCRIPT_MEMORY_MB", "48", 1);
    LuaHost::SetUp();
    Pack({{"Main.lua", R"(
function Main() end
function Spin() while true do end end
function SpinCaught() while true do pcall(Spin) end end
function Count() for i = 1, math.huge do end end
-- Big pieces: the cap is reached in a few steps, well inside the time limit even under a sanitizer.
function Hoard() local t = {} for i = 1, 1e9 do t[i] = string.rep("x", 1048576) .. i end end
)"}});
    Start();
    eng().Frame();
    eng().Frame();
  }
  void TearDown() override {
    LuaHost::TearDown();
    ::unsetenv("EMBERLYN_SCRIPT_TIME_MS");
    ::unsetenv("EMBERLYN_SCRIPT_MEMORY_MB");
  }
  std::string LastError() const {
    auto l = log.lines(engine::LogType::Error);
    return l.empty() ? std::string() : l.back();
  }
};

TEST_F(Limits, ARunawayUpdateActionIsStoppedWithAnErrorNamingIt) {
  ASSERT_TRUE(Run("Looper.AddUpdate(function(dt) while true do end end)"));
  const size_t before = log.lines(engine::LogType::Error).size();
  eng().Frame();
  ASSERT_GT(log.lines(engine::LogType::Error).size(), before);
  EXPECT_NE(LastError().find("time limit of 200 ms (EMBERLYN_SCRIPT_TIME_MS)"), std::string::npos) << LastError();
  EXPECT_NE(LastError().find("function <test:1>"), std::string::npos) << LastError();
  // The host goes on: the next script call runs as usual.
  EXPECT_TRUE(Run("AFTER = 1"));
}

TEST_F(Limits, CatchingTheErrorOrCompiledLoopsDoNotEscapeIt) {
  for (const char* fn : {"Spin", "SpinCaught", "Count"}) {
    SCOPED_TRACE(fn);
    EXPECT_FALSE(mgr->luaState()->state().CallGlobal(fn));
    EXPECT_NE(LastError().find("EMBERLYN_SCRIPT_TIME_MS"), std::string::npos) << LastError();
    EXPECT_NE(LastError().find("Main.lua"), std::string::npos) << LastError();
  }
  EXPECT_NE(LastError().find("function <Main.lua:5> (at Main.lua:5)"), std::string::npos) << LastError();
  EXPECT_TRUE(Run("local s = 0 for i = 1, 1000 do s = s + i end assert(s == 500500)"));
}

// The profiler sets a hook of its own: the limit holds while it runs and after it stopped.
TEST_F(Limits, ProfilingDoesNotLiftTheLimit) {
  for (const char* code : {"local p = require 'profiler'; p.start(); while true do end",
                           "local p = require 'profiler'; p.stop(); while true do end"}) {
    SCOPED_TRACE(code);
    EXPECT_FALSE(Run(code));
    EXPECT_NE(LastError().find("EMBERLYN_SCRIPT_TIME_MS"), std::string::npos) << LastError();
  }
}

TEST_F(Limits, ScriptMemoryIsCapped) {
  EXPECT_FALSE(mgr->luaState()->state().CallGlobal("Hoard"));
  EXPECT_NE(LastError().find("not enough memory"), std::string::npos) << LastError();
  EXPECT_NE(LastError().find("EMBERLYN_SCRIPT_MEMORY_MB"), std::string::npos) << LastError();
  EXPECT_LE(mgr->luaState()->limits().bytesInUse(), int64_t(48) << 20);
  // What the failed call held is collected; the state keeps working.
  EXPECT_TRUE(Run("collectgarbage() local t = {} for i = 1, 1000 do t[i] = { i } end assert(#t == 1000)"))
      << LastError();
  EXPECT_LT(mgr->luaState()->limits().bytesInUse(), int64_t(24) << 20);
}

}  // namespace
