#include "lua/Sandbox.h"

#include <cstring>

#include "app/AppBehaviour.h"
#include "engine/app/Application.h"
#include "engine/core/Log.h"
#include "engine/files/ScriptFiles.h"
#include "lua/ScriptLoader.h"
#include "binder/ScriptText.h"

namespace emberlyn::lua {

const std::vector<std::string>& ScriptEnvironment() {
  // Where the demo logs in and the request signing key the scripts hand to NetWriter.
  static const std::vector<std::string> names = {"EMBERLYN_GAME_SERVER", "EMBERLYN_SIGN_KEY"};
  return names;
}

namespace {

int Deny(lua_State* L, const char* what, const std::string& why) {
  lua_pushnil(L);
  lua_pushfstring(L, "%s: %s (scripts may only use files in the data folder)", what, why.c_str());
  return 2;
}

// The name at index i as it is (a NUL inside stays, so the check sees it).
std::string NameArg(lua_State* L, int i) {
  size_t n = 0;
  const char* s = luaL_checklstring(L, i, &n);
  return std::string(s, n);
}

// io.lines reads; io.open reads unless its mode only writes or appends; os.remove writes.
engine::ScriptFileUse UseOf(lua_State* L, const char* what) {
  if (std::strcmp(what, "os.remove") == 0) return engine::ScriptFileUse::kWrite;
  const char* mode = std::strcmp(what, "io.open") == 0 ? lua_tostring(L, 2) : nullptr;
  if (mode && !std::strchr(mode, 'r') && !std::strchr(mode, '+')) return engine::ScriptFileUse::kWrite;
  return engine::ScriptFileUse::kRead;
}

// io.open / io.lines(name) / os.remove with the name checked; the original is upvalue 1.
int CheckedFileCall(lua_State* L) {
  const char* what = lua_tostring(L, lua_upvalueindex(2));
  if (lua_isnoneornil(L, 1) && lua_toboolean(L, lua_upvalueindex(3))) {
    // io.lines() reads the default input; nothing on disk is named.
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
  }
  std::string why;
  std::optional<std::string> path = engine::ResolveScriptFile(NameArg(L, 1), UseOf(L, what), &why);
  if (!path) return Deny(L, what, why);
  lua_pushlstring(L, path->data(), path->size());
  lua_replace(L, 1);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

int CheckedRename(lua_State* L) {
  std::string why;
  std::optional<std::string> a = engine::ResolveScriptFile(NameArg(L, 1), engine::ScriptFileUse::kWrite, &why);
  if (!a) return Deny(L, "os.rename", why);
  std::optional<std::string> b = engine::ResolveScriptFile(NameArg(L, 2), engine::ScriptFileUse::kWrite, &why);
  if (!b) return Deny(L, "os.rename", why);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_pushlstring(L, a->data(), a->size());
  lua_pushlstring(L, b->data(), b->size());
  lua_call(L, 2, LUA_MULTRET);
  return lua_gettop(L) - 2;
}

int GetEnv(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  for (const std::string& allowed : ScriptEnvironment()) {
    if (allowed == name) {
      const char* v = std::getenv(name);
      if (v) {
        lua_pushstring(L, v);
      } else {
        lua_pushnil(L);
      }
      return 1;
    }
  }
  lua_pushnil(L);
  return 1;
}

// os.exit would run the exit handlers under the running host; the application quits in order
// at the end of the frame instead.
int Exit(lua_State*) {
  engine::Debug::LogWarning("os.exit is not available to scripts; the application quits through AppBehaviour.QuitApp");
  AppBehaviour::QuitApp();
  return 0;
}

// loadfile / dofile read through the script loader, like require.
int LoadScript(lua_State* L, const char* what) {
  const char* name = luaL_checkstring(L, 1);
  std::optional<std::string> bytes = ScriptLoader::Instance().ReadFile(name);
  if (!bytes) {
    lua_pushnil(L);
    lua_pushfstring(L, "%s: no script '%s' in the script loader", what, name);
    return 2;
  }
  std::string file = ScriptLoader::ScriptFileName(name);
  if (LoadScriptText(L, *bytes, "@" + file, file) != 0) {
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
  }
  return 1;
}

int LoadFile(lua_State* L) {
  lua_settop(L, 1);
  return LoadScript(L, "loadfile");
}

int DoFile(lua_State* L) {
  lua_settop(L, 1);
  if (LoadScript(L, "dofile") == 2) return lua_error(L);
  int base = lua_gettop(L) - 1;
  lua_call(L, 0, LUA_MULTRET);
  return lua_gettop(L) - base;
}

// load / loadstring accept source text only: crafted byte code can reach past the interpreter.
int TextOnlyLoad(lua_State* L) {
  lua_settop(L, 4);
  size_t n = 0;
  const char* s = lua_type(L, 1) == LUA_TSTRING ? lua_tolstring(L, 1, &n) : nullptr;
  if (s && IsByteCode(std::string_view(s, n))) {
    lua_pushnil(L);
    std::string msg = "byte code is not loaded: " + std::string(ChunkDisplayName(luaL_optstring(L, 2, "=(load)")));
    lua_pushlstring(L, msg.data(), msg.size());
    return 2;
  }
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_pushliteral(L, "t");
  lua_replace(L, 4);  // mode
  int nargs = lua_isnil(L, 5) ? 3 : 4;
  lua_settop(L, nargs + 1);
  lua_call(L, nargs, LUA_MULTRET);
  return lua_gettop(L);
}

void Remove(lua_State* L, int table, const char* field) {
  lua_pushnil(L);
  lua_setfield(L, table, field);
}

void Wrap(lua_State* L, int table, const char* field, const char* what, bool allowNoName) {
  lua_getfield(L, table, field);
  lua_pushstring(L, what);
  lua_pushboolean(L, allowNoName);
  lua_pushcclosure(L, &CheckedFileCall, 3);
  lua_setfield(L, table, field);
}

void WithOriginal(lua_State* L, int table, const char* field, lua_CFunction fn) {
  lua_getfield(L, table, field);
  lua_pushcclosure(L, fn, 1);
  lua_setfield(L, table, field);
}

}  // namespace

void InstallSandbox(lua_State* L) {
  int top = lua_gettop(L);
  lua_getglobal(L, "package");
  int package = lua_gettop(L);
  lua_getfield(L, package, "loaded");
  int loaded = lua_gettop(L);
  lua_getfield(L, package, "preload");
  int preload = lua_gettop(L);

  // ffi stays for the framework's own Lua code only: taken out of every place a script looks.
  lua_getfield(L, preload, "ffi");
  if (lua_isfunction(L, -1)) {
    lua_pushliteral(L, "ffi");
    if (lua_pcall(L, 1, 1, 0) == 0 && lua_istable(L, -1)) {
      lua_setfield(L, LUA_REGISTRYINDEX, kInternalFfiKey);
    } else {
      lua_pop(L, 1);
    }
  } else {
    lua_pop(L, 1);
  }
  // string.buffer hands out raw pointers once ffi is loaded; jit.* switch the compiler.
  for (const char* name : {"ffi", "jit", "jit.opt", "jit.util", "jit.profile", "string.buffer"}) {
    Remove(L, loaded, name);
    Remove(L, preload, name);
  }
  Remove(L, LUA_GLOBALSINDEX, "ffi");
  Remove(L, LUA_GLOBALSINDEX, "jit");
  Remove(L, package, "loadlib");
  lua_pushliteral(L, "");
  lua_setfield(L, package, "path");
  lua_pushliteral(L, "");
  lua_setfield(L, package, "cpath");

  // debug: tracebacks only (getmetatable, getregistry, upvalues and hooks reach everything).
  lua_getglobal(L, "debug");
  lua_createtable(L, 0, 1);
  if (lua_istable(L, -2)) {
    lua_getfield(L, -2, "traceback");
    lua_setfield(L, -2, "traceback");
  }
  lua_pushvalue(L, -1);
  lua_setglobal(L, "debug");
  lua_setfield(L, loaded, "debug");
  lua_pop(L, 1);

  // io: files below the data folder; no processes, no switching the default files.
  lua_getglobal(L, "io");
  if (lua_istable(L, -1)) {
    int io = lua_gettop(L);
    Wrap(L, io, "open", "io.open", false);
    Wrap(L, io, "lines", "io.lines", true);
    for (const char* f : {"popen", "input", "output", "tmpfile"}) Remove(L, io, f);
  }
  lua_pop(L, 1);

  // os: clock and dates as they are; files below the data folder; listed environment values.
  lua_getglobal(L, "os");
  if (lua_istable(L, -1)) {
    int os = lua_gettop(L);
    Wrap(L, os, "remove", "os.remove", false);
    WithOriginal(L, os, "rename", &CheckedRename);
    lua_pushcfunction(L, &GetEnv);
    lua_setfield(L, os, "getenv");
    lua_pushcfunction(L, &Exit);
    lua_setfield(L, os, "exit");
    for (const char* f : {"execute", "tmpname", "setlocale"}) Remove(L, os, f);
  }
  lua_pop(L, 1);

  lua_pushcfunction(L, &LoadFile);
  lua_setglobal(L, "loadfile");
  lua_pushcfunction(L, &DoFile);
  lua_setglobal(L, "dofile");
  for (const char* f : {"load", "loadstring"}) {
    lua_getglobal(L, f);
    if (lua_isfunction(L, -1)) {
      lua_pushcclosure(L, &TextOnlyLoad, 1);
      lua_setglobal(L, f);
    } else {
      lua_pop(L, 1);
    }
  }
  lua_settop(L, top);
}

}  // namespace emberlyn::lua
