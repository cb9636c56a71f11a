// What downloaded scripts can and cannot reach, tried from Lua in the host's own state.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include <sys/stat.h>

#include "engine/app/Application.h"
#include "engine/files/ScriptFiles.h"
#include "lua/Sandbox.h"
#include "tests/lua/host_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using emberlyn::testing::LuaHost;
using emberlyn::testing::ReadFile;
using emberlyn::testing::WriteFile;

// Starts the host with two small scripts and lets a frame pass, so the checks run in a live state
// set up as for a game, not in a bare interpreter.
class Sandbox : public LuaHost {
 protected:
  void SetUp() override {
    LuaHost::SetUp();
    // util.lua counts its runs in UTIL_RUNS and returns 42 followed by its arguments, so a test
    // can see whether it ran again and what was passed to it.
    Pack({{"Main.lua", "function Main() end"}, {"lib/util.lua", "UTIL_RUNS = (UTIL_RUNS or 0) + 1; return 42, ..."}});
    Start();
    eng().Frame();
  }
  std::string Last() const {
    auto l = log.lines(engine::LogType::Error);
    return l.empty() ? std::string() : l.back();
  }
  // The root that relative names in scripts are resolved against.
  std::string data() const { return engine::Application::persistentDataPath(); }
};

// Each check is a chunk of its own, so one failure neither hides the rest nor leaves doubt about
// which it was. The 'protected' answers come from the __metatable field, which getmetatable()
// returns in place of the real table and which makes setmetatable() raise. string.dump still
// works, so the byte code has to be refused when it is loaded.
TEST_F(Sandbox, NativeCodeDebugAndMetatablesAreOutOfReach) {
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

// The value of gold is 2^64 - 1, which pb can only return as ffi cdata. This holds the other side
// of the lock: removing ffi from scripts must not take it from the modules that were built on it.
TEST_F(Sandbox, OurOwnModulesKeepWhatTheyNeed) {
  // pb makes 64-bit values with ffi, which the scripts themselves cannot load.
  std::string desc = ReadFile(EMBERLYN_PB_TEST_DESC);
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

// Two of the refused names are set here to real values, so a nil for them shows that the name was
// filtered and not merely unset.
TEST_F(Sandbox, OnlyTheListedEnvironmentValuesAreReadable) {
  ::setenv("EMBERLYN_GAME_SERVER", "127.0.0.1:9", 1);
  ::setenv("EMBERLYN_CLIENT_PASSWORD_KEY", "secret12", 1);
  ::setenv("EMBERLYN_PASSWORD", "hunter2", 1);
  // EXPECT and not ASSERT: a failure must still reach the unsetenv calls below, or the values
  // would leak into later tests.
  EXPECT_TRUE(Run(R"(
    assert(os.getenv("EMBERLYN_GAME_SERVER") == "127.0.0.1:9")
    for _, name in ipairs({ "HOME", "PATH", "EMBERLYN_CLIENT_PASSWORD_KEY", "EMBERLYN_PASSWORD", "USER" }) do
      assert(os.getenv(name) == nil, name)
    end
  )")) << Last();
  ::unsetenv("EMBERLYN_CLIENT_PASSWORD_KEY");
  ::unsetenv("EMBERLYN_PASSWORD");
}

// Names are refused for how they are written (absolute, "..", empty) and for where they lead
// (through a link). The script first proves that ordinary relative names work, so the refusals
// cannot come from file access being broken as a whole.
TEST_F(Sandbox, FilesOnlyBelowTheDataFolder) {
  fs::path outside = dir / "outside.txt";
  WriteFile(outside, "secret");
  fs::create_directories(fs::path(data()) / "saves");
  // Makes saves/link/outside.txt look like a name inside the data folder while it resolves to the
  // file outside; only following the link shows the difference.
  fs::create_symlink(dir.path(), fs::path(data()) / "saves" / "link");
  // This file does lie in the data folder, so refusing its full name shows that absolute names are
  // turned down wherever they point.
  std::string abs = (fs::path(data()) / "saves" / "abs.txt").string();
  WriteFile(abs, "a");
  std::string o = outside.string();
  std::string code = R"(
    local OUT, ABS = ...
    -- Inside: relative names are taken from the data folder.
    local f = assert(io.open("saves/slot1.txt", "w")); f:write("hp=10"); f:close()
    assert(io.open("saves/slot1.txt"):read("*a") == "hp=10")
    for line in io.lines("saves/slot1.txt") do assert(line == "hp=10") end
    assert(io.open("./saves/slot1.txt"):read("*a") == "hp=10")
    assert(os.rename("saves/slot1.txt", "saves/slot2.txt"))
    assert(os.remove("saves/slot2.txt"))
    -- Outside, and absolute names even inside: refused with a message, nothing touched.
    local denied = { "/etc/passwd", "../outside.txt", "saves/../../outside.txt", OUT, ABS, "saves/link/outside.txt",
                     "saves/../saves/abs.txt", "" }
    for _, name in ipairs(denied) do
      local h, err = io.open(name, "r")
      assert(h == nil and err:find("scripts may only use files in the data folder", 1, true), name)
      assert(io.open(name, "w") == nil, name)
      local ok, e = os.remove(name)
      assert(ok == nil and e:find("data folder", 1, true), name)
      assert(os.rename("saves/abs.txt", name) == nil, name)
      assert(os.rename(name, "saves/x.txt") == nil, name)
      assert(io.lines(name) == nil, name)
    end
  )";
  // Wrapping the code in a function lets the two paths arrive as arguments, with no need to quote
  // them inside Lua source.
  ASSERT_TRUE(Run("F = function(...) " + code + " end")) << Last();
  ASSERT_TRUE(mgr->luaState()->state().CallGlobal("F", o, abs)) << Last();
  // Opening with "w" empties a file at once, so the intact text shows that the refusal came before
  // the file was opened.
  EXPECT_EQ("secret", ReadFile(outside));
  EXPECT_EQ("a", ReadFile(abs));
  // The script removed slot2.txt itself after the rename; x.txt was only ever the target of
  // renames that had to fail.
  EXPECT_FALSE(fs::exists(fs::path(data()) / "saves" / "slot2.txt"));
  EXPECT_FALSE(fs::exists(fs::path(data()) / "saves" / "x.txt"));
}

// The places a script must not reach, each tried through every file binding. Each row names the
// reason the refusal gives; afterwards every file is as it was and nothing new was made.
class SandboxFiles : public Sandbox {
 protected:
  // Prepares one obstacle of each kind below the data folder and records the whole tree last, so
  // that the record holds all of them and any later difference comes from the test.
  void SetUp() override {
    ::setenv("EMBERLYN_SCRIPT_FILE_LIMIT", "1K", 1);
    Sandbox::SetUp();
    fs::path p = data();
    WriteFile(dir / "outside.txt", "secret");
    WriteFile(p / "DLC" / "ver", "ver-bytes");
    WriteFile(p / "playerprefs.json", "{}");
    WriteFile(p / ".player.lock", "lock");
    WriteFile(fs::path(data()).parent_path() / ".player.lock", "lock");
    // Twice the limit of 1K set above, so reading it is refused while its name stays allowed.
    WriteFile(p / "big.bin", std::string(2048, 'x'));
    fs::create_directories(p / "saves");
    fs::create_symlink(dir.path(), p / "out");
    // A device that never runs out of bytes: a binding that read it to the end would not return.
    fs::create_symlink("/dev/zero", p / "zero");
    fs::create_symlink(p / "DLC", p / "dlc-link");
    // The folder nowhere does not exist, so the link has no target. Writing through it could
    // create something outside the data folder.
    fs::create_symlink(dir / "nowhere" / "new.txt", p / "dangling");
    // Opening a FIFO for reading normally blocks until a writer appears, so a binding has to check
    // the kind of file before it opens it.
    ASSERT_EQ(::mkfifo((p / "fifo").c_str(), 0600), 0);
    before = Snapshot();
  }
  void TearDown() override {
    Sandbox::TearDown();
    ::unsetenv("EMBERLYN_SCRIPT_FILE_LIMIT");
  }
  // Every entry below the test folder with its kind and (for regular files) bytes.
  std::map<std::string, std::string> Snapshot() {
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(dir.path()); it != fs::recursive_directory_iterator(); ++it) {
      // symlink_status looks at the link itself. Following links would report out as a folder and
      // find nothing at all for dangling.
      auto st = it->symlink_status();
      std::string rel = fs::relative(it->path(), dir.path()).string();
      // Leaves out entries whose relative path starts with src, out/ or update; these are prefix
      // tests, so longer names that begin with src or update are skipped too.
      if (rel.rfind("src", 0) == 0 || rel.rfind("out/", 0) == 0 || rel.rfind("update", 0) == 0) continue;
      // The order matters: reading is the last resort, reached only once links, FIFOs and folders
      // are ruled out, because reading the FIFO could block the test.
      out[rel] = fs::is_symlink(st)     ? "link"
                 : fs::is_fifo(st)      ? "fifo"
                 : fs::is_directory(st) ? "dir"
                                        : ReadFile(it->path());
      // A link is recorded as a link and never entered, whatever it points to.
      if (fs::is_symlink(st)) it.disable_recursion_pending();
    }
    return out;
  }
  std::map<std::string, std::string> before;
};

TEST_F(SandboxFiles, EveryFileBindingRefusesEveryEscapeAndChangesNothing) {
  struct Row {
    std::string name, reason;
    bool readOnly = false;  // only reading is refused (the name itself is allowed)
  };
  const std::vector<Row> rows = {
      {"/etc/hostname", "absolute paths are refused"},
      {(dir / "outside.txt").string(), "absolute paths are refused"},
      {"../outside.txt", "\"..\" is refused"},
      {"../.player.lock", "\"..\" is refused"},
      {"out/outside.txt", "a link that leads out of the data folder"},
      {"zero", "a link that leads out of the data folder"},
      {"dangling", "a link that leads nowhere"},
      {"fifo", "not a regular file"},
      {"saves", "not a regular file"},
      {"DLC/ver", "the downloads folder belongs to the updater"},
      {"./DLC/ver", "the downloads folder belongs to the updater"},
      {"dlc-link/ver", "the downloads folder belongs to the updater"},
      {"DLC/ver.tmp", "the downloads folder belongs to the updater"},
      {"playerprefs.json", "the stored settings are reached through PlayerPrefs only"},
      {".player.lock", "the lock file belongs to the player"},
      {"big.bin", "limit for files scripts read", true},
  };
  for (const Row& row : rows) {
    // Adds the row's name to any failure inside the loop, since the same script text runs for
    // every row.
    SCOPED_TRACE(row.name);
    lua_State* L = mgr->luaState()->L();
    lua_pushlstring(L, row.name.data(), row.name.size());
    lua_setglobal(L, "NAME");
    lua_pushlstring(L, row.reason.data(), row.reason.size());
    lua_setglobal(L, "REASON");
    // For big.bin this skips the second half of the script: writing, renaming or deleting that
    // file is allowed and would change the tree compared at the end.
    lua_pushboolean(L, row.readOnly);
    lua_setglobal(L, "READ_ONLY");
    // One helper serves two ways of failing: the io and os functions return nil and a message,
    // while the bound functions raise, which pcall turns into false and a message. In the rename
    // calls the other name is an acceptable one, so only NAME can be the cause of the refusal.
    ASSERT_TRUE(Run(R"(
      local function refused(what, ok, err)
        if ok then error(what .. " was allowed") end
        if not tostring(err):find(REASON, 1, true) then error(what .. ": " .. tostring(err)) end
      end
      local cb = function() end
      refused("io.open r", io.open(NAME, "r"))
      refused("io.lines", io.lines(NAME))
      refused("GetString", pcall(SaveHelper.GetString, "k", NAME, ""))
      refused("GetKeys", pcall(SaveHelper.GetKeys, NAME))
      refused("HaveData", pcall(SaveHelper.HaveData, "k", NAME))
      refused("GetFileMd5", pcall(EncryptUtils.GetFileMd5, NAME))
      refused("upload", pcall(SaveHelper.StartUploadFile, { NAME }, { "r/x" }, 1, 2, "id", "key", "tok", "ep", "b", cb))
      if not READ_ONLY then
        refused("FileExists", pcall(SaveHelper.FileExists, NAME))
        refused("io.open w", io.open(NAME, "w"))
        refused("io.open a", io.open(NAME, "a"))
        refused("os.remove", os.remove(NAME))
        refused("os.rename from", os.rename(NAME, "saves/moved"))
        refused("os.rename to", os.rename("big.bin", NAME))
        refused("SaveString", pcall(SaveHelper.SaveString, "k", "v", NAME))
        refused("SaveNumber", pcall(SaveHelper.SaveNumber, "k", 1, NAME))
        refused("DeleteData", pcall(SaveHelper.DeleteData, "k", NAME))
        refused("DeleteFile", pcall(SaveHelper.DeleteFile, NAME))
        refused("download", pcall(SaveHelper.StartDownloadFile, { NAME }, { "r/x" }, 1, 2, "id", "key", "tok", "ep", "b", cb))
      end
    )")) << Last();
  }
  // Gives work that was put off to a later frame the chance to run before the tree is compared.
  eng().Frame();
  EXPECT_EQ(Snapshot(), before);
  // Creating a file through the dangling link would first need this folder, so it must not have
  // appeared.
  EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

// The upper-case FILE scheme and the jar: wrapper check that the URL test does not depend on one
// spelling. Bundle names are refused when absolute or when ".." occurs anywhere in them. The two
// path properties must raise on assignment, since a script that could change them could point the
// loaders elsewhere.
TEST_F(SandboxFiles, AssetLoadersReadNoFilesOutsideTheBundles) {
  ASSERT_TRUE(Run(R"(
    local function refused(what, text, ok, err)
      if ok then error(what .. " was allowed") end
      if not tostring(err):find(text, 1, true) then error(what .. ": " .. tostring(err)) end
    end
    refused("file url", "no local files by URL", pcall(vorn.Assets.LoadAsset, "file:///etc/hostname", nil))
    refused("FILE url", "no local files by URL", pcall(vorn.Assets.LoadAssetAsync, "FILE:///dev/zero", nil))
    refused("jar url", "no local files by URL", pcall(vorn.Assets.LoadAsset, "jar:file:///etc/hostname", nil))
    for _, name in ipairs({ "/etc/hostname", "../../outside.txt", "a/../../b.content" }) do
      refused(name, "is no bundle name", pcall(vorn.Assets.LoadBundle, name))
      refused(name, "is no bundle name", pcall(vorn.Assets.LoadBundleAsync, name))
    end
    refused("basePath", "basePath", pcall(function() vorn.Assets.basePath = "/" end))
    refused("updatePath", "updatePath", pcall(function() vorn.Assets.updatePath = "/" end))
  )")) << Last();
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(SandboxFiles, TheReadLimitIsASetting) {
  // SetUp stored "1K", and the suffix multiplies by 1024.
  EXPECT_EQ(engine::ScriptFileReadLimit(), 1024u);
  ::setenv("EMBERLYN_SCRIPT_FILE_LIMIT", "4096", 1);
  // The new value counts at once, so the limit is read from the environment again on a later call.
  // The 2048 bytes of big.bin, too many under 1K, can now be read.
  EXPECT_EQ(engine::ScriptFileReadLimit(), 4096u);
  ASSERT_TRUE(Run(R"(
    assert(#io.open("big.bin", "r"):read("*a") == 2048)
    assert(EncryptUtils.GetFileMd5("big.bin"))
  )")) << Last();
  for (const char* bad : {"", "0", "-5", "12Q", "lots"}) {
    ::setenv("EMBERLYN_SCRIPT_FILE_LIMIT", bad, 1);
    // Empty, zero, negative or malformed values fall back to 64 << 20 = 67108864 bytes, so a bad
    // setting neither lifts the limit nor blocks all reading.
    EXPECT_EQ(engine::ScriptFileReadLimit(), 64u << 20) << bad;
  }
}

// dofile passes no arguments, so b is nil, and it runs the file at once. loadfile only compiles:
// UTIL_RUNS moves from 1 to 2 when the chunk is called. An unknown name makes loadfile return nil
// and a message but makes dofile raise. The name works with and without .lua.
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
  // The request is a flag of the whole process, so it is cleared before the test and again at the
  // end; otherwise a later test would start with a quit pending.
  engine::Application::ClearQuitRequest();
  ASSERT_TRUE(Run("os.exit(3); AFTER = true")) << Last();
  EXPECT_TRUE(engine::Application::quitRequested());
  EXPECT_TRUE(Global<bool>("AFTER"));  // the host is still there to run the rest of the frame
  EXPECT_TRUE(log.Contains(engine::LogType::Warning, "os.exit is not available to scripts"));
  engine::Application::ClearQuitRequest();
}

// The collector may finalise an object whose __gc has already been called, so each finaliser has
// to tolerate a repeat. Calling it by hand through the C API makes that happen on purpose.
TEST_F(Sandbox, FinalisersCalledTwiceAreHarmless) {
  lua_State* L = mgr->luaState()->L();
  // Looper.AddUpdate holds state of its own (a plain function's box has nothing to finalise).
  ASSERT_TRUE(Run("OBJ = GameObject.Create('x'); FN = Looper.AddUpdate")) << Last();
  for (const char* name : {"OBJ", "FN"}) {
    lua_getglobal(L, name);
    // For a function the object to finalise is its first upvalue, which is pushed on top so that
    // the code below treats both cases alike.
    if (lua_type(L, -1) == LUA_TFUNCTION) lua_getupvalue(L, -1, 1);  // the native function's box
    // The C call ignores __metatable and returns the real table, where a script would only see
    // 'protected'.
    ASSERT_TRUE(lua_getmetatable(L, -1)) << name;
    lua_getfield(L, -1, "__gc");
    for (int i = 0; i < 2; ++i) {
      lua_pushvalue(L, -1);
      // The stack now holds object, metatable, __gc and the copy of __gc, so -4 is the object,
      // passed as the single argument.
      lua_pushvalue(L, -4);
      ASSERT_EQ(0, lua_pcall(L, 1, 0, 0)) << name;
    }
    // FN leaves one more value behind than OBJ, so the stack is emptied as a whole and not popped
    // by count.
    lua_settop(L, 0);
  }
}

}  // namespace
