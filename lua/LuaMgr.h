#pragma once
// The Lua host: creates the interpreter, binds the framework classes, opens the native libraries,
// registers the script bundles the manifest lists, runs "Main.lua", calls its `Main` and keeps a
// looper ticking the scripts.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/IScriptMgr.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "lua/LuaLooper.h"
#include "lua/LuaState.h"

namespace emberlyn::lua {

class LuaMgr : public IScriptMgr {
 public:
  // Switches the script file loader to bundle mode.
  LuaMgr();
  ~LuaMgr() override;

  void DoFile(const std::string& filename) override;
  void CallFunction(const std::string& funcName, const std::vector<FormatArg>& args) override;
  void StartScriptEngine() override;
  void StopScriptEngine() override;
  void Reload() override;
  void Destroy() override;
  void AttachProfiler() override;
  void DetachProfiler() override;

  // How the last start went, for tools that report a boot: NoManifest (no resource manifest to
  // read the script bundles from), MainFileFailed ("Main.lua" missing or raising), NoMainFunction
  // (it defines no global `Main`; the looper runs all the same), MainFailed (`Main` raised),
  // Returned (`Main` returned).
  enum class MainOutcome { Pending, NoManifest, MainFileFailed, NoMainFunction, MainFailed, Returned };
  MainOutcome mainOutcome() const { return _mainOutcome; }
  // ScriptErrors' count as Main.lua and Main were through: what a tool subtracts to count the
  // errors after them.
  int64_t errorsAtMain() const { return _errorsAtMain; }

  // Inspection (tests, tools).
  LuaState* luaState() const { return _luaState.get(); }
  LuaLooper* looper() const { return _luaLooper.get(); }
  bool profilerAttached() const { return _profiler.valid(); }

  // Opened as preloads by LoadLibs.
  static int LuaOpen_Socket_Core(lua_State* L);
  static int LuaOpen_Mime_Core(lua_State* L);

  // Builds, in two steps, a state with everything that does not depend on the content (sandbox,
  // native libraries, bindings). A host can run each step where its main thread would otherwise
  // wait, e.g. on the update's requests, and give the result to the manager before its first
  // StartScriptEngine, which then reads the scripts into it instead of building one.
  class StateBuilder {
   public:
    // Runs the next step; true once the state is complete.
    bool Step();
    bool done() const { return step_ >= 2; }
    // The complete state (none before).
    std::unique_ptr<LuaState> Take();

   private:
    int step_ = 0;
    std::unique_ptr<LuaState> state_;
  };
  void AdoptState(std::unique_ptr<LuaState> state);

 private:
  static void LoadLibs(LuaState& state);
  static void OpenCJson(LuaState& state);
  // onLoadFinish(false): no manifest, nothing was loaded.
  void InitLuaLoad(std::function<void(bool)> onLoadFinish);
  static engine::Routine LoadLuaBundle(std::function<void(bool)> onLoadFinish, std::weak_ptr<bool> alive);
  void OnLuaLoadFinish(bool haveManifest);
  MainOutcome StartMain();
  void StartLooper();

  std::unique_ptr<LuaState> _luaState;
  std::unique_ptr<LuaState> _adopted;  // from a StateBuilder, used by the next start
  engine::Handle<LuaLooper> _luaLooper;
  LuaTable _profiler;
  MainOutcome _mainOutcome = MainOutcome::Pending;
  int64_t _errorsAtMain = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace emberlyn::lua
