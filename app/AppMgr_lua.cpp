// Scripts see AppMgr.Start, AppMgr.Dispose, AppMgr.OnGameInited, EventManager and ScriptManager;
// the event manager object without operations, and every IScriptMgr operation.
#include "app/AppBehaviour.h"
#include "app/AppBindings.h"
#include "app/AppMgr.h"
#include "engine/core/Log.h"
#include "binder/Binder.h"

namespace emberlyn {

namespace {
// Stopping or replacing the interpreter from inside one of its own calls would pull the state
// from under the running script: such requests run after the call, at the next queue drain.
// AppMgr.Start leaves the interpreter alone and runs at once.
template <class F>
void AfterScriptCall(F f) {
  if (!AppBehaviour::QueueAction(std::move(f))) {
    engine::Debug::LogWarning("script manager request dropped: no application object");
  }
}

// Runs op on mgr later, if it is still the application's script manager then.
void Deferred(IScriptMgr* mgr, void (IScriptMgr::*op)()) {
  AfterScriptCall([mgr, op] {
    if (AppMgr::ScriptManager() == mgr) (mgr->*op)();
  });
}

// mgr:CallFunction(name, args): calls the global with args as one value.
int CallFunction(lua_State* L) {
  lua::GetObject<IScriptMgr>(L, 1, lua::Site{"IScriptMgr", "CallFunction", -1}, false);
  const char* name = lua_tostring(L, 2);
  if (!name) return luaL_error(L, "IScriptMgr.CallFunction: argument 1 expected string, got %s", luaL_typename(L, 2));
  lua_getglobal(L, name);
  if (!lua_isfunction(L, -1)) {
    engine::Debug::LogError(std::string("Lua function ") + name + " not exists");
    return 0;
  }
  lua_pushvalue(L, 3);
  lua_call(L, 1, 0);
  return 0;
}
}  // namespace

void RegisterAppMgrBindings(lua::Binder& b) {
  b.Class<IEventMgr>("IEventMgr")
      .About(
          "The event manager, as `AppMgr.EventManager` returns it: the framework's start-up and quit events travel "
          "through it.");
  b.Class<IScriptMgr>("IScriptMgr")
      .About(
          "The script manager, as `AppMgr.ScriptManager` returns it: it loads the script bundles and runs "
          "\"Main.lua\".")
      .Function("DoFile", &IScriptMgr::DoFile)
      .Doc("Runs a script module from the script bundles (a name like \"Game/Hud/HudDemo\").", {"name"})
      .RawFunction("CallFunction", &CallFunction)
      .Doc(
          "`(name, ...)`: calls the global function `name` with the other arguments as one table; logs an error when "
          "there is no such function.")
      .Function("StartScriptEngine", [](IScriptMgr& m) { Deferred(&m, &IScriptMgr::StartScriptEngine); })
      .Doc("Restarts the scripts after the current script call: a fresh state runs \"Main.lua\", then `Main`.")
      .Function("StopScriptEngine", [](IScriptMgr& m) { Deferred(&m, &IScriptMgr::StopScriptEngine); })
      .Doc("Stops the scripts after the current script call.")
      .Function("Reload", &IScriptMgr::Reload)
      .Doc("Lets go of the script bundles read so far: the next start reads them again.")
      .Function("Destroy", [](IScriptMgr& m) { Deferred(&m, &IScriptMgr::Destroy); })
      .Doc("Stops the scripts after the current script call, like `StopScriptEngine`.")
      .Function("AttachProfiler", &IScriptMgr::AttachProfiler)
      .Doc("Starts counting calls and time per function (see `require \"profiler\"`).")
      .Function("DetachProfiler", &IScriptMgr::DetachProfiler)
      .Doc("Stops the profiler.");
  b.Class<AppMgr>("AppMgr")
      .About(
          "The boot and shutdown of the app. Nothing is drawn until the scripts call `AppMgr.OnGameInited()`: the boot "
          "screen's overlay covers the screen until then.")
      .StaticFunction("Start", &AppMgr::Start)
      .Doc("Starts the boot (the player does this; scripts do not need to).")
      .StaticFunction("Dispose", [] { AfterScriptCall([] { AppMgr::Dispose(); }); })
      .Doc("Shuts the app manager down (the player does this at quit).")
      .StaticFunction("OnGameInited", &AppMgr::OnGameInited)
      .Doc(
          "Tells the app that the game's first screen is ready: the boot screen goes away and `GameInited` is "
          "delivered. Call it from `Main` once your screen is built.")
      .StaticProperty("EventManager", [] { return AppMgr::EventManager(); })
      .Doc("The event manager (`IEventMgr`) every part of the app sends its events through.")
      .StaticProperty("ScriptManager", [] { return AppMgr::ScriptManager(); })
      .Doc("The script manager that runs the Lua host.");
}

}  // namespace emberlyn
