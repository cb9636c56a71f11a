#pragma once
// The host's interpreter state: a binder state whose `require` and file runs go through the
// script file loader, whose errors (with the Lua traceback) all go to ScriptErrors, which counts
// them and logs them, and whose per-frame script hooks the looper calls.
#include <memory>
#include <string>

#include "app/Multicast.h"
#include "binder/Binder.h"
#include "binder/Routines.h"
#include "lua/ScriptLimits.h"

namespace emberlyn::lua {

// Per-frame hooks the scripts register: Looper.AddUpdate(fn(deltaTime)),
// Looper.AddLateUpdate(fn()), Looper.AddFixedUpdate(fn(fixedDeltaTime)) and the Remove forms.
struct LooperHooks {
  Multicast<float> update;
  Multicast<> lateUpdate;
  Multicast<float> fixedUpdate;
};

class LuaState {
 public:
  LuaState();
  ~LuaState();
  LuaState(const LuaState&) = delete;
  LuaState& operator=(const LuaState&) = delete;

  lua_State* L() const { return state_.L(); }
  State& state() { return state_; }
  StateLifePtr life() const { return GetLifePtr(state_.L()); }
  const ScriptLimiter& limits() const { return *limits_; }
  const std::shared_ptr<LooperHooks>& hooks() const { return hooks_; }

  // Binds every registered framework class (BindingRegistry) and the host's own tables.
  void BindAll();
  // Callback conversion needs no set-up of its own (converters are typed); kept as the step.
  void InitDelegates() {}
  // Step-machine support hosted by a component.
  void RegisterRoutines(std::function<engine::Component*()> host);
  // Calls a native library opener on the state (its result stays on the stack).
  void OpenLibs(lua_CFunction opener);
  // Preload registration: package.preload[name] = fn.
  void BeginPreLoad();
  void RegFunction(const char* name, lua_CFunction fn);
  void EndPreLoad();
  void LuaSetTop(int top) { lua_settop(L(), top); }
  void LuaGetField(int idx, const char* key) { lua_getfield(L(), idx, key); }
  void LuaSetField(int idx, const char* key) { lua_setfield(L(), idx, key); }

  void Start() { started_ = true; }
  bool started() const { return started_; }

  // Runs a script file through the loader; false (reported) when missing or failing.
  bool DoFile(const std::string& fileName);
  // The global function, or empty (the miss is logged).
  LuaFunction GetFunction(const std::string& name) { return state_.GetFunction(name); }
  LuaTable Require(const std::string& name) { return state_.Require(name); }
  // Calls table[fnName](table); false when missing or failing.
  bool CallTableFunction(const LuaTable& table, const std::string& fnName);

  void Dispose();

 private:
  static int Loader(lua_State* L);
  std::unique_ptr<ScriptLimiter> limits_;  // before state_: its allocator serves the state's close
  State state_;
  std::shared_ptr<LooperHooks> hooks_;
  bool started_ = false;
};

}  // namespace emberlyn::lua
