/*
 * Sets up the interpreter the host runs scripts in and ties it to the script loader, the error
 * reporter and the frame hooks. The constructor leaves a sandboxed state whose `require` finds
 * preloads and loader scripts; BindAll then adds the framework classes and the Looper table.
 * Script files reach the interpreter either through Loader, when a script requires one, or through
 * DoFile, when the host runs one. Both read from the same ScriptLoader and name chunks the same
 * way. Dispose closes the state and empties the hooks that scripts filled through Looper.
 */
#include "lua/LuaState.h"

#include "app/AppConst.h"
#include "engine/core/Log.h"
#include "lua/Profiler.h"
#include "lua/Sandbox.h"
#include "lua/ScriptErrors.h"
#include "lua/ScriptLoader.h"

namespace emberlyn::lua {

// package.loaders: the preloads first, then the script file loader ("a.b" reads "a/b").
int LuaState::Loader(lua_State* L) {
  // `require "ui.main"` arrives here as "ui.main" and is looked up as "ui/main". Every dot is
  // replaced, so a name that carries an extension would lose its dot too.
  size_t n = 0;
  const char* s = luaL_checklstring(L, 1, &n);
  std::string name(s, n);
  for (char& c : name) {
    if (c == '.') c = '/';
  }
  std::optional<std::string> bytes = ScriptLoader::Instance().ReadFile(name);
  // A searcher that finds nothing returns a text instead of raising; `require` appends it to its
  // own "module not found" message.
  if (!bytes) {
    std::string msg = "\n\tno script '" + name + "' in the script loader";
    lua_pushlstring(L, msg.data(), msg.size());
    return 1;
  }
  std::string file = ScriptLoader::ScriptFileName(name);
  // On failure the message is already on top of the stack, which is where lua_error takes it from.
  // On success the compiled chunk is there, and `require` runs it.
  if (LoadScriptText(L, *bytes, "@" + file, file) != 0) {
    return lua_error(L);
  }
  return 1;
}

LuaState::LuaState() : hooks_(std::make_shared<LooperHooks>()) {
  lua_State* L = state_.L();
  limits_ = std::make_unique<ScriptLimiter>(L, ScriptLimitSettings::FromEnvironment());
  // A memory note from the limiter is appended in brackets, so the report shows the limit along
  // with the Lua error it came with.
  state_.SetErrorSink([this](const std::string& text) {
    std::string note = limits_->TakeMemoryNote(state_.L());
    ScriptErrors::Instance().Report(note.empty() ? text : text + " (" + note + ")");
  });
  InstallSandbox(L);
  lua_getglobal(L, "package");
  lua_getfield(L, -1, "loaders");
  lua_rawgeti(L, -1, 1);  // the preload searcher
  // A new two-entry list replaces package.loaders, which drops Lua's standard file and C library
  // searchers. The stack is then package, old list, preload searcher, new list, hence the -4 that
  // reaches package below.
  lua_createtable(L, 2, 0);
  lua_pushvalue(L, -2);
  lua_rawseti(L, -2, 1);
  lua_pushcfunction(L, &LuaState::Loader);
  lua_rawseti(L, -2, 2);
  lua_setfield(L, -4, "loaders");
  lua_pop(L, 3);
  // The binding layer's own profiler module.
  lua_getglobal(L, "package");
  lua_getfield(L, -1, "preload");
  lua_pushcfunction(L, &OpenProfiler);
  lua_setfield(L, -2, "profiler");
  lua_pop(L, 2);
  ScriptLoader::Instance().AddSearchPath(LuaConst::luaResDir());
}

LuaState::~LuaState() { Dispose(); }

void LuaState::BindAll() {
  lua_State* L = state_.L();
  // Everything bound here lives as long as the state: collector steps meanwhile would only mark it.
  // The restart counts as the end of a cycle (LuaJIT's -1), so no full cycle follows at once.
  struct CollectorPause {
    // The restart sits in a destructor, so the collector runs again even if a binding throws.
    lua_State* L;
    explicit CollectorPause(lua_State* s) : L(s) { lua_gc(L, LUA_GCSTOP, 0); }
    ~CollectorPause() { lua_gc(L, LUA_GCRESTART, -1); }
  } pause(L);
  BindingRegistry::Instance().BindAll(L);
  Binder b(L);
  // The closures hold the shared hooks, not `this`, so the lists live as long as any bound
  // function does.
  auto hooks = hooks_;
  b.Module("Looper")
      .About(
          "Per-frame hooks for scripts, run by the script host (an error in one is logged and the others still run).")
      .StaticFunction("AddUpdate", [hooks](const Callback<float>& f) { hooks->update.Add(f); })
      .Doc("Calls `fn(deltaTime)` every frame, in the per-frame hooks.", {"fn"})
      .StaticFunction("RemoveUpdate", [hooks](const Callback<float>& f) { return hooks->update.Remove(f); })
      .Doc("Removes a per-frame hook; true when it was there.", {"fn"})
      .StaticFunction("AddLateUpdate", [hooks](const Callback<>& f) { hooks->lateUpdate.Add(f); })
      .Doc("Calls `fn()` every frame after the per-frame hooks and step machines.", {"fn"})
      .StaticFunction("RemoveLateUpdate", [hooks](const Callback<>& f) { return hooks->lateUpdate.Remove(f); })
      .Doc("Removes a late hook; true when it was there.", {"fn"})
      .StaticFunction("AddFixedUpdate", [hooks](const Callback<float>& f) { hooks->fixedUpdate.Add(f); })
      .Doc("Calls `fn(fixedDeltaTime)` at every fixed step.", {"fn"})
      .StaticFunction("RemoveFixedUpdate", [hooks](const Callback<float>& f) { return hooks->fixedUpdate.Remove(f); })
      .Doc("Removes a fixed-step hook; true when it was there.", {"fn"});
}

void LuaState::RegisterRoutines(std::function<engine::Component*()> host) {
  // The `lua::` prefix is needed: the member's own name hides the free function.
  lua::RegisterRoutines(state_.L(), ComponentRoutineHost(std::move(host)));
}

void LuaState::OpenLibs(lua_CFunction opener) {
  lua_State* L = state_.L();
  lua_pushcfunction(L, opener);
  // Exactly one value is left on the stack either way, the opener's result or nil, so callers must
  // pop or use it.
  if (lua_pcall(L, 0, 1, 0) != 0) {
    engine::Debug::LogError(lua_tostring(L, -1) ? lua_tostring(L, -1) : "cannot open a native library");
    lua_pop(L, 1);
    lua_pushnil(L);  // keeps the stack shape the caller counts on
  }
}

void LuaState::BeginPreLoad() {
  // Leaves package and package.preload on the stack. RegFunction relies on preload being on top,
  // and EndPreLoad pops both, so the three calls belong together with the stack balanced in
  // between.
  lua_getglobal(L(), "package");
  lua_getfield(L(), -1, "preload");
}

void LuaState::RegFunction(const char* name, lua_CFunction fn) {
  lua_pushcfunction(L(), fn);
  lua_setfield(L(), -2, name);
}

void LuaState::EndPreLoad() { lua_pop(L(), 2); }

bool LuaState::DoFile(const std::string& fileName) {
  // A closed state gives false without a report, unlike a missing file, which is reported below.
  if (!state_.open()) return false;
  std::optional<std::string> bytes = ScriptLoader::Instance().ReadFile(fileName);
  if (!bytes) {
    ScriptErrors::Instance().Report("cannot open " + fileName);
    return false;
  }
  return state_.DoBuffer(*bytes, "@" + ScriptLoader::ScriptFileName(fileName));
}

bool LuaState::CallTableFunction(const LuaTable& table, const std::string& fnName) {
  lua_State* L = table.state();
  if (!L) return false;
  // Restores the stack on every way out, so the early return below needs no pops.
  StackGuard g(L);
  table.Push(L);
  lua_getfield(L, -1, fnName.c_str());
  if (!lua_isfunction(L, -1)) {
    ScriptErrors::Instance().Report("Lua function " + fnName + " not exists");
    return false;
  }
  LuaFunction fn(L, -1);
  // The table is passed as the only argument, so a function declared with a colon gets it as
  // `self`.
  return fn.TryCall(table);
}

void LuaState::Dispose() {
  // The destructor comes through here too, so a state disposed by hand runs these steps twice.
  state_.Close();
  // The repeats of an error still uncounted in the log are told before the state goes.
  ScriptErrors::Instance().Flush(true);
  hooks_->update.Clear();
  hooks_->lateUpdate.Clear();
  hooks_->fixedUpdate.Clear();
}

}  // namespace emberlyn::lua
