// What downloaded scripts can and cannot reach, tried from Lua in the host's own state.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine/app/Application.h"
#include "lua/Sandbox.h"
#include "tests/lua/host_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using emberlyn::testing::LuaHost;
using emberlyn::testing::ReadFile;
using emberlyn::testing::WriteFile;

// Tries from Lua what a script may reach: modules, metatables, byte code, environment variables,
// files, script loading and process exit. The setup packs a small Main.lua and a helper script,
// starts the host and runs one frame, so the snippets meet a running game. Most tests put their
// asserts into Lua and let Run report failure, with Last supplying the logged error. Effects
// outside Lua, such as files on disk or the quit request, are checked from C++ afterwards.
class Sandbox : public LuaHost {
 protected:
  void SetUp() override {
    LuaHost::SetUp();
    // The helper counts its runs in a global and returns 42 followed by its arguments, so a test
    // can tell loading from running and see what was passed in.
    Pack({{"Main.lua", "function Main() end"}, {"lib/util.lua", "UTIL_RUNS = (UTIL_RUNS or 0) + 1; return 42, ..."}});
    Start();
    eng().Frame();
  }
  std::string Last() const {
    auto l = log.lines(engine::LogType::Error);
    return l.empty() ? std::string() : l.back();
  }
  std::string data() const { return engine::Application::persistentDataPath(); }
};

TEST_F(Sandbox, NativeCodeDebugAndMetatablesAreOutOfReach) {
  // Every entry is a snippet of its own, so a failed one is named and the others still run. The
  // "protected" results come from the __metatable field: getmetatable returns that value in place
  // of the table, and setmetatable raises an error.
  const char* checks[] = {
      "assert(not pcall(require, 'ffi'))",
      "assert(ffi == nil and jit == nil and package.loaded.ffi == nil and package.preload.ffi == nil)",
      "assert(not pcall(require, 'jit.util') and not pcall(require, 'jit.opt') and not pcall(require, 'jit.profile'))",
      "assert(not pcall(require, 'string.buffer'))",
      "assert(package.loadlib == nil and package.cpath == '')",
      "for k in pairs(debug) do assert(k == 'traceback', k) end; assert(type(debug.traceback('x')) == 'string')",
      "assert(package.loaded.debug == debug)",
      // Bound objects, class tables and native functions keep their metatables to themselves.
      "assert(getmetatable(vorn.Assets) == 'protected')",
      "assert(not pcall(setmetatable, vorn.Assets, {}))",
      "assert(getmetatable(GameObject.Create('x')) == 'protected')",
      // Byte code is refused; source text loads.
      "assert(loadstring(string.dump(function() end)) == nil)",
      "assert(load(string.dump(function() end)) == nil)",
      "assert(load('return 1 + ...', 'chunk')(1) == 2 and loadstring('return 3')() == 3)",
      "assert(io.popen == nil and io.input == nil and io.output == nil and io.tmpfile == nil)",
      "assert(os.execute == nil and os.tmpname == nil and os.setlocale == nil)",
      "assert(type(os.time()) == 'number' and type(os.clock()) == 'number' and type(os.date()) == 'string')",
  };
  for (const char* code : checks) {
    EXPECT_TRUE(Run(code)) << code << "\n" << Last();
  }
}

TEST_F(Sandbox, OurOwnModulesKeepWhatTheyNeed) {
  // pb makes 64-bit values with ffi, which the scripts themselves cannot load.
  std::string desc = ReadFile(EMBERLYN_PB_TEST_DESC);
  // The descriptor bytes go in through the C API with their length, since they may contain NUL
  // bytes.
  lua_pushlstring(mgr->luaState()->L(), desc.data(), desc.size());
  lua_setglobal(mgr->luaState()->L(), "DESC");
  ASSERT_TRUE(Run(R"(
    local pb = require "pb"
    assert(pb.load(DESC))
    local r = pb.decode("game.Role", pb.encode("game.Role", { gold = "18446744073709551615" }))
    assert(tostring(r.gold) == "18446744073709551615ULL", tostring(r.gold))
    local cjson = require "cjson"
    assert(cjson.encode({ 1 }) == "[1]")
  )")) << Last();
}

TEST_F(Sandbox, OnlyTheListedEnvironmentValuesAreReadable) {
  ::setenv("EMBERLYN_GAME_SERVER", "127.0.0.1:9", 1);
  ::setenv("EMBERLYN_CLIENT_PASSWORD_KEY", "secret12", 1);
  ::setenv("EMBERLYN_PASSWORD", "hunter2", 1);
  // The two password variables really are set at this point, so nil for them means refused and not
  // merely absent. The server address was set after the host started, so a listed name is looked
  // up when the script asks.
  EXPECT_TRUE(Run(R"(
    assert(os.getenv("EMBERLYN_GAME_SERVER") == "127.0.0.1:9")
    for _, name in ipairs({ "HOME", "PATH", "EMBERLYN_CLIENT_PASSWORD_KEY", "EMBERLYN_PASSWORD", "USER" }) do
      assert(os.getenv(name) == nil, name)
    end
  )")) << Last();
  ::unsetenv("EMBERLYN_CLIENT_PASSWORD_KEY");
  ::unsetenv("EMBERLYN_PASSWORD");
}

TEST_F(Sandbox, FilesOnlyBelowTheDataFolder) {
  fs::path outside = dir / "outside.txt";
  WriteFile(outside, "secret");
  fs::create_directories(fs::path(data()) / "saves");
  // The link's name lies below the data folder but leads to the folder that holds outside.txt, so
  // a check of the path text alone would let saves/link/outside.txt through.
  fs::create_symlink(dir.path(), fs::path(data()) / "saves" / "link");
  std::string abs = (fs::path(data()) / "saves" / "abs.txt").string();
  std::string o = outside.string();
  // Every refused name is tried for reading, writing, removing, listing lines and on both sides of
  // a rename, because each of these is a separate way out of the folder. A refusal comes back as
  // nil, with a message from open and remove; io.lines does not raise here as it does in stock
  // Lua.
  std::string code = R"(
    local OUT, ABS = ...
    -- Inside: relative names are taken from the data folder; absolute ones inside it work too.
    local f = assert(io.open("saves/slot1.txt", "w")); f:write("hp=10"); f:close()
    assert(io.open("saves/slot1.txt"):read("*a") == "hp=10")
    for line in io.lines("saves/slot1.txt") do assert(line == "hp=10") end
    local g = assert(io.open(ABS, "w")); g:write("a"); g:close()
    assert(os.rename("saves/slot1.txt", "saves/slot2.txt"))
    assert(os.remove("saves/slot2.txt"))
    -- Outside: refused with a message, nothing touched.
    local denied = { "/etc/passwd", "../outside.txt", "saves/../../outside.txt", OUT, "saves/link/outside.txt", "" }
    for _, name in ipairs(denied) do
      local h, err = io.open(name, "r")
      assert(h == nil and err:find("scripts may only use files in the data folder", 1, true), name)
      assert(io.open(name, "w") == nil, name)
      local ok, e = os.remove(name)
      assert(ok == nil and e:find("data folder", 1, true), name)
      assert(os.rename(ABS, name) == nil, name)
      assert(os.rename(name, "saves/x.txt") == nil, name)
      assert(io.lines(name) == nil, name)
    end
  )";
  // The snippet reads its two paths from "...", so it is wrapped in a global function that
  // CallGlobal can pass them to, outside file first.
  ASSERT_TRUE(Run("F = function(...) " + code + " end")) << Last();
  ASSERT_TRUE(mgr->luaState()->state().CallGlobal("F", o, abs)) << Last();
  // Opening with "w" would have emptied the file, so intact content shows that the write was
  // refused before the open.
  EXPECT_EQ("secret", ReadFile(outside));
  // It would be gone had one of the renames to a refused name gone through.
  EXPECT_TRUE(fs::exists(abs));
  EXPECT_FALSE(fs::exists(fs::path(data()) / "saves" / "slot2.txt"));
}

// dofile runs the script without arguments, so its second result is nil, and loadfile returns a
// chunk that raises the counter to 2 only when called. The name works with or without ".lua". For
// an unknown script loadfile returns nil and a message, while dofile raises an error.
TEST_F(Sandbox, DofileAndLoadfileReadThroughTheScriptLoader) {
  ASSERT_TRUE(Run(R"(
    local a, b = dofile("lib/util.lua")
    assert(a == 42 and b == nil and UTIL_RUNS == 1)
    local chunk = assert(loadfile("lib/util"))
    assert(chunk("x") == 42 and UTIL_RUNS == 2)
    local none, err = loadfile("/etc/passwd")
    assert(none == nil and err:find("no script '/etc/passwd' in the script loader", 1, true), err)
    local ok, e = pcall(dofile, "../../outside")
    assert(not ok and e:find("no script", 1, true), e)
    assert(not pcall(dofile))   -- no reading the standard input either
  )")) << Last();
}

TEST_F(Sandbox, OsExitAsksForAnOrderlyQuit) {
  // The request outlives a single host, so it is cleared first to prove that os.exit sets it, and
  // again at the end to keep it from reaching later tests.
  engine::Application::ClearQuitRequest();
  ASSERT_TRUE(Run("os.exit(3); AFTER = true")) << Last();
  EXPECT_TRUE(engine::Application::quitRequested());
  EXPECT_TRUE(Global<bool>("AFTER"));  // the host is still there to run the rest of the frame
  EXPECT_TRUE(log.Contains(engine::LogType::Warning, "os.exit is not available to scripts"));
  engine::Application::ClearQuitRequest();
}

TEST_F(Sandbox, FinalisersCalledTwiceAreHarmless) {
  lua_State* L = mgr->luaState()->L();
  // Looper.AddUpdate holds state of its own (a plain function's box has nothing to finalise).
  ASSERT_TRUE(Run("OBJ = GameObject.Create('x'); FN = Looper.AddUpdate")) << Last();
  for (const char* name : {"OBJ", "FN"}) {
    lua_getglobal(L, name);
    // A bound function is a C closure that keeps its native state in its first upvalue, and that
    // userdata is what has the finaliser.
    if (lua_type(L, -1) == LUA_TFUNCTION) lua_getupvalue(L, -1, 1);  // the native function's box
    // The C API returns the real metatable; __metatable hides it only from Lua code.
    ASSERT_TRUE(lua_getmetatable(L, -1)) << name;
    lua_getfield(L, -1, "__gc");
    for (int i = 0; i < 2; ++i) {
      lua_pushvalue(L, -1);
      // With the copied finaliser on top, -4 is the object: object, metatable, __gc, copy. The
      // call pops the copy and its argument and leaves no result, so the second round finds the
      // same layout.
      lua_pushvalue(L, -4);
      ASSERT_EQ(0, lua_pcall(L, 1, 0, 0)) << name;
    }
    // The function case leaves one more value on the stack than the object case, so everything is
    // dropped before the next name.
    lua_settop(L, 0);
  }
}

}  // namespace
