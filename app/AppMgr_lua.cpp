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
  b.Class<IEventMgr>("IEventMgr");
  b.Class<IScriptMgr>("IScriptMgr")
      .Function("DoFile", &IScriptMgr::DoFile)
      .RawFunction("CallFunction", &CallFunction)
      .Function("StartScriptEngine", [](IScriptMgr& m) { Deferred(&m, &IScriptMgr::StartScriptEngine); })
      .Function("StopScriptEngine", [](IScriptMgr& m) { Deferred(&m, &IScriptMgr::StopScriptEngine); })
      .Function("Reload", &IScriptMgr::Reload)
      .Function("Destroy", [](IScriptMgr& m) { Deferred(&m, &IScriptMgr::Destroy); })
      .Function("AttachProfiler", &IScriptMgr::AttachProfiler)
      .Function("DetachProfiler", &IScriptMgr::DetachProfiler);
  b.Class<AppMgr>("AppMgr")
      .StaticFunction("Start", &AppMgr::Start)
      .StaticFunction("Dispose", [] { AfterScriptCall([] { AppMgr::Dispose(); }); })
      .StaticFunction("OnGameInited", &AppMgr::OnGameInited)
      .StaticProperty("EventManager", [] { return AppMgr::EventManager(); })
      .StaticProperty("ScriptManager", [] { return AppMgr::ScriptManager(); });
}

}  // namespace emberlyn
