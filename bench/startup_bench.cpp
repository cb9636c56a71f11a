// Start-up cost of the framework: from the start of a player run to the return of the demo's Main,
// with the demo already installed (the update finds it up to date), next to the bare interpreter
// starting on the same script (new state, standard and native libraries, the demo's modules read
// from its folder, "Main.lua" run up to its global Main). Counter "ratio" = player / bare.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include <lua.hpp>

#include "lua/PbModule.h"
#include "tools/Player.h"

extern "C" {
int luaopen_cjson(lua_State* L);
int luaopen_lpeg(lua_State* L);
}

namespace fs = std::filesystem;

namespace {

const fs::path& DemoLua() {
  static const fs::path p = fs::path(EMBERLYN_SOURCE_DIR) / "demo" / "Lua";
  return p;
}

struct Installed {
  fs::path root;
  emberlyn::tools::PlayerOptions options;
  bool ok = false;
  Installed() {
    root = fs::temp_directory_path() / ("emberlyn-startup-bench-" + std::to_string(::getpid()));
    fs::remove_all(root);
    options.demoSource = (fs::path(EMBERLYN_SOURCE_DIR) / "demo").string();
    options.demoContent = (root / "content").string();
    options.data = (root / "data").string();
    options.fast = true;
    options.quiet = true;
    options.quitAfterMain = true;
    // The first run installs; the measured runs find everything up to date.
    ok = emberlyn::tools::Player(options).Run().secondsToMain >= 0;
  }
  ~Installed() { fs::remove_all(root); }
};

Installed& Demo() {
  static Installed d;
  return d;
}

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// require("a.b") reads demo/Lua/a/b.lua.
int FolderLoader(lua_State* L) {
  std::string name = luaL_checkstring(L, 1);
  for (char& c : name)
    if (c == '.') c = '/';
  fs::path file = DemoLua() / (name + ".lua");
  if (!fs::exists(file)) {
    lua_pushstring(L, ("\n\tno file " + file.string()).c_str());
    return 1;
  }
  std::string code = ReadText(file);
  if (luaL_loadbuffer(L, code.data(), code.size(), name.c_str()) != 0) return lua_error(L);
  return 1;
}

double BareInterpreterToMain() {
  auto t0 = std::chrono::steady_clock::now();
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
  lua_pushcfunction(L, luaopen_cjson);
  lua_call(L, 0, 1);
  lua_setfield(L, -2, "cjson");
  lua_pushcfunction(L, luaopen_lpeg);
  lua_call(L, 0, 1);
  lua_setfield(L, -2, "lpeg");
  lua_pop(L, 1);
  lua_pushcfunction(L, emberlyn::lua::OpenPb);
  lua_call(L, 0, 1);
  lua_pop(L, 1);
  lua_getglobal(L, "package");
  lua_getfield(L, -1, "loaders");
  lua_pushcfunction(L, FolderLoader);
  lua_rawseti(L, -2, static_cast<int>(lua_objlen(L, -2)) + 1);
  lua_pop(L, 2);
  std::string main = ReadText(DemoLua() / "Main.lua");
  bool ok = luaL_loadbuffer(L, main.data(), main.size(), "Main.lua") == 0 && lua_pcall(L, 0, 0, 0) == 0;
  if (ok) {
    lua_getglobal(L, "Main");
    ok = lua_isfunction(L, -1);
  }
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (!ok) std::fprintf(stderr, "bare interpreter: %s\n", lua_tostring(L, -1) ? lua_tostring(L, -1) : "no Main");
  lua_close(L);
  return ok ? s : -1;
}

void BM_StartupToMain(benchmark::State& state) {
  Installed& demo = Demo();
  if (!demo.ok) {
    state.SkipWithError("the demo did not install");
    return;
  }
  double player = 0, bare = 0;
  for (auto _ : state) {
    emberlyn::tools::PlayerResult r = emberlyn::tools::Player(demo.options).Run();
    if (r.secondsToMain < 0 || r.downloaded != 0) {
      state.SkipWithError("the installed demo did not reach Main without downloads");
      return;
    }
    double b = BareInterpreterToMain();
    if (b < 0) {
      state.SkipWithError("the bare interpreter did not reach Main");
      return;
    }
    player += r.secondsToMain;
    bare += b;
    state.SetIterationTime(r.secondsToMain);
  }
  state.counters["player_ms"] = benchmark::Counter(player * 1000, benchmark::Counter::kAvgIterations);
  state.counters["bare_ms"] = benchmark::Counter(bare * 1000, benchmark::Counter::kAvgIterations);
  state.counters["ratio"] = bare > 0 ? player / bare : 0;
}
BENCHMARK(BM_StartupToMain)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
