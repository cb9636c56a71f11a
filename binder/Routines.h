#pragma once
// Script step machines: a Lua function runs as a coroutine driven by an engine step machine on a
// host component (the application object). Inside it the script waits with
//   Routine.WaitFrame()            next frame
//   Routine.WaitEndOfFrame()       end of this frame
//   Routine.WaitSeconds(s)         scaled game time
//   Routine.WaitSecondsRealtime(s) real time
//   Routine.WaitUntil(fn)          until fn() returns true (checked once per frame)
//   Routine.WaitFor(request)       until the request is done (bound request objects, or anything
//                                  with an isDone field)
// Routine.Start(fn, ...) runs fn at once up to its first wait and returns a handle (h:Stop(),
// h.isDone); Routine.Stop(h). Errors end the routine and are reported with the traceback.
// Closing the state stops every routine it started.
#include <list>

#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "binder/Class.h"

namespace emberlyn::lua {

// Starts engine step machines for a state and stops them again.
struct RoutineHost {
  std::function<engine::RoutineHandle(engine::Routine)> start;
  std::function<void(const engine::RoutineHandle&)> stop;
};

class ScriptRoutine {
 public:
  bool IsDone() const { return done_; }
  bool isDone() const { return done_; }
  void Stop();

  // Internal state, shared with the driving step machine.
  StateLifePtr life;
  Ref thread;  // the coroutine
  engine::RoutineHandle handle;
  bool running = false;
  bool stopRequested = false;
  bool done_ = false;
  int pendingArgs = 0;
};

namespace detail {
inline char kRoutinesKey;

struct RoutineRegistry {
  RoutineHost host;
  std::list<std::weak_ptr<ScriptRoutine>> live;
};

inline RoutineRegistry* GetRoutines(lua_State* L) {
  lua_pushlightuserdata(L, &kRoutinesKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  auto* r = static_cast<RoutineRegistry*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  return r;
}

enum WaitCode { kWaitFrame = 1, kWaitEnd = 2, kWaitSeconds = 3, kWaitRealtime = 4, kWaitUntil = 5, kWaitFor = 6 };

// Checks a value yielded by WaitFor/WaitUntil; the value is held by a registry reference.
inline bool IsDoneValue(const Ref& v, bool callIt) {
  lua_State* L = v.state();
  if (!L) return true;
  StackGuard g(L);
  if (callIt) {
    lua_pushcfunction(L, &Traceback);
    v.Push(L);
    ScriptCall call(v.life());
    if (lua_pcall(L, 0, 1, -2) != 0) {
      v.life()->ReportError(lua_tostring(L, -1) ? lua_tostring(L, -1) : "error in wait condition");
      return true;
    }
    return lua_toboolean(L, -1) != 0;
  }
  v.Push(L);
  if (Box* b = ToBox(L, -1)) {
    void* p = b->holder->get();
    if (!p) return true;  // a destroyed request counts as done
    if (b->cls->isDone) return b->cls->isDone(p);
  }
  // Anything else: its isDone field.
  lua_pushcfunction(L, &Traceback);
  lua_pushvalue(L, -2);
  lua_pushcclosure(
      L,
      [](lua_State* S) {
        lua_getfield(S, lua_upvalueindex(1), "isDone");
        return 1;
      },
      1);
  ScriptCall call(v.life());
  if (lua_pcall(L, 0, 1, -2) != 0) {
    v.life()->ReportError(lua_tostring(L, -1) ? lua_tostring(L, -1) : "error reading isDone");
    return true;
  }
  return lua_toboolean(L, -1) != 0;
}

// The engine step machine behind one script routine. Kept free of temporaries with
// destructors inside co_await expressions and of switch statements around them (g++ 12
// mishandles both in coroutines).
inline engine::Routine Drive(std::shared_ptr<ScriptRoutine> sr) {
  Ref waitValue;
  std::function<bool()> cond;
  int code = 0;
  double arg = 0;
  for (;;) {
    if (!sr->life->alive || sr->stopRequested) break;
    lua_State* co = nullptr;
    {
      lua_State* L = sr->life->L;
      sr->thread.Push(L);
      co = lua_tothread(L, -1);
      lua_pop(L, 1);  // the registry reference keeps the thread alive
    }
    if (!co) break;
    int nargs = sr->pendingArgs;
    sr->pendingArgs = 0;
    sr->running = true;
    int rc = 0;
    {
      ScriptCall call(sr->life.get());
      rc = lua_resume(co, nargs);
    }
    sr->running = false;
    if (rc == 0) break;
    if (rc != LUA_YIELD) {
      const char* msg = lua_tostring(co, -1);
      luaL_traceback(co, co, msg ? msg : "error in routine", 0);
      sr->life->ReportError(lua_tostring(co, -1));
      break;
    }
    if (sr->stopRequested || !sr->life->alive) break;
    code = static_cast<int>(lua_tonumber(co, 1));
    arg = lua_tonumber(co, 2);
    waitValue.Reset();
    cond = nullptr;
    if ((code == kWaitUntil || code == kWaitFor) && !lua_isnoneornil(co, 2)) {
      waitValue = Ref(co, 2);
      bool callIt = code == kWaitUntil;
      Ref value = waitValue;
      std::weak_ptr<ScriptRoutine> weak = sr;
      cond = [value, callIt, weak] {
        auto r = weak.lock();
        return !r || !r->life->alive || r->stopRequested || IsDoneValue(value, callIt);
      };
    }
    lua_settop(co, 0);
    if (code == kWaitEnd) {
      co_await engine::EndOfFrame{};
    } else if (code == kWaitSeconds) {
      engine::WaitForSeconds w{static_cast<float>(arg)};
      co_await w;
    } else if (code == kWaitRealtime) {
      engine::WaitForSecondsRealtime w{static_cast<float>(arg)};
      co_await w;
    } else if (code == kWaitUntil || code == kWaitFor) {
      if (cond) {
        engine::WaitUntil w{cond};
        co_await std::move(w);
      }
    } else {
      co_await engine::NextFrame{};
    }
  }
  sr->done_ = true;
  sr->thread.Reset();
}

inline int StartRoutine(lua_State* L);
inline int StopRoutine(lua_State* L);

inline void StopAll(RoutineRegistry* reg) {
  for (auto& w : reg->live) {
    if (auto sr = w.lock()) {
      sr->stopRequested = true;
      if (!sr->done_ && !sr->running && reg->host.stop) reg->host.stop(sr->handle);
      sr->done_ = true;
    }
  }
  reg->live.clear();
}
}  // namespace detail

inline void ScriptRoutine::Stop() {
  if (done_) return;
  stopRequested = true;
  // A routine that stops itself ends when it next yields.
  if (running || !life->alive) return;
  if (detail::RoutineRegistry* reg = detail::GetRoutines(life->L)) {
    if (reg->host.stop) reg->host.stop(handle);
  }
  done_ = true;
  thread.Reset();
}

// Starts fn (at stack index fnIdx, with nargs arguments after it) as a script routine; pushes
// the handle. Returns the routine (null when the state has no routine support).
inline std::shared_ptr<ScriptRoutine> StartScriptRoutine(lua_State* L, int fnIdx, int nargs) {
  detail::RoutineRegistry* reg = detail::GetRoutines(L);
  if (!reg || !reg->host.start) throw Error("Routine.Start: step-machine support is not registered");
  if (lua_type(L, fnIdx) != LUA_TFUNCTION) ThrowType(L, fnIdx, Site{"Routine", "Start", 1}, "function");
  auto sr = std::make_shared<ScriptRoutine>();
  sr->life = GetLifePtr(L);
  lua_State* co = lua_newthread(L);
  sr->thread = Ref(L, -1);
  lua_pop(L, 1);
  lua_pushvalue(L, fnIdx);
  for (int i = 0; i < nargs; ++i) lua_pushvalue(L, fnIdx + 1 + i);
  lua_xmove(L, co, nargs + 1);
  sr->pendingArgs = nargs;
  // Drop finished entries now and then.
  reg->live.remove_if([](const std::weak_ptr<ScriptRoutine>& w) { return w.expired(); });
  reg->live.push_back(sr);
  sr->handle = reg->host.start(detail::Drive(sr));
  if (sr->handle.IsDone()) sr->done_ = true;
  return sr;
}

namespace detail {
inline int StartRoutine(lua_State* L) {
  auto sr = StartScriptRoutine(L, 1, lua_gettop(L) - 1);
  Stack<std::shared_ptr<ScriptRoutine>>::Push(L, sr);
  return 1;
}
}  // namespace detail

// Registers step-machine support for the state: the Routine table, and the host that runs the
// engine step machines. Closing the state (State::Close) stops them all.
inline void RegisterRoutines(lua_State* L, RoutineHost host) {
  lua_pushlightuserdata(L, &detail::kRoutinesKey);
  void* mem = lua_newuserdata(L, sizeof(detail::RoutineRegistry));
  auto* reg = new (mem) detail::RoutineRegistry{std::move(host), {}};
  lua_createtable(L, 0, 1);
  lua_pushcfunction(L, [](lua_State* S) {
    auto* r = static_cast<detail::RoutineRegistry*>(lua_touserdata(S, 1));
    r->~RoutineRegistry();
    return 0;
  });
  lua_setfield(L, -2, "__gc");
  lua_setmetatable(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
  if (StateLife* life = GetLife(L)) {
    life->onClose.push_back([reg] { detail::StopAll(reg); });
  }

  ClassBuilder<ScriptRoutine>(L, "ScriptRoutine")
      .About("A running step machine, as `Routine.Start` returns it.")
      .Function("Stop", &ScriptRoutine::Stop)
      .Doc("Stops it before its next step; a stopped or finished one ignores this.")
      .Property("isDone", &ScriptRoutine::isDone)
      .Doc("True once the function returned, raised an error or was stopped.");
  ClassBuilder<ModuleTag> mod(L, "Routine");
  mod.About(
         "Step machines: `Routine.Start(fn, ...)` runs `fn(...)` as a coroutine on the application object; "
         "inside it the waits below pause it (call them only from a routine's own function).")
      .RawStaticFunction("Start", &detail::StartRoutine)
      .StaticFunction("Stop",
                      [](ScriptRoutine* r) {
                        if (r) r->Stop();
                      })
      .Doc("Stops a routine that `Start` returned; nil is ignored.", {"routine"});
  {
    using K = ApiMember::Kind;
    ApiCatalog& api = ApiCatalog::Instance();
    api.AddScripted("Routine", K::StaticFunction, "Start", "fn: function, ...: any",
                    "Runs `fn(...)` as a step machine from this frame on; returns its `ScriptRoutine`. An error "
                    "in it is logged with its traceback and ends only that routine.",
                    "ScriptRoutine");
    api.AddScripted("Routine", K::StaticFunction, "WaitFrame", "", "Waits until the next frame.");
    api.AddScripted("Routine", K::StaticFunction, "WaitEndOfFrame", "",
                    "Waits until the end of this frame (after rendering and the GUI pass).");
    api.AddScripted("Routine", K::StaticFunction, "WaitSeconds", "seconds: number",
                    "Waits this many seconds of game time (scaled by the time scale).");
    api.AddScripted("Routine", K::StaticFunction, "WaitSecondsRealtime", "seconds: number",
                    "Waits this many seconds of unscaled time.");
    api.AddScripted("Routine", K::StaticFunction, "WaitUntil", "condition: function(): boolean",
                    "Calls `condition` once a frame and goes on in the frame it returns true.");
    api.AddScripted("Routine", K::StaticFunction, "WaitFor", "request: any",
                    "Waits until an object that reports when it is done (an `AssetRequest`, a "
                    "`ScriptRoutine`) is done; one already done costs no frame.");
  }
  static const char kWaits[] = R"(
local R, yield = ...
rawset(R, "WaitFrame", function() return yield(1) end)
rawset(R, "WaitEndOfFrame", function() return yield(2) end)
rawset(R, "WaitSeconds", function(s) return yield(3, s) end)
rawset(R, "WaitSecondsRealtime", function(s) return yield(4, s) end)
rawset(R, "WaitUntil", function(fn) return yield(5, fn) end)
rawset(R, "WaitFor", function(req) return yield(6, req) end)
)";
  if (luaL_loadbuffer(L, kWaits, sizeof(kWaits) - 1, "=Routine") == 0) {
    detail::PushPath(L, "Routine");
    lua_getglobal(L, "coroutine");
    lua_getfield(L, -1, "yield");
    lua_remove(L, -2);
    lua_call(L, 2, 0);
  } else {
    lua_pop(L, 1);
  }
}

// Routine support hosted by a component (the application object): it owns the engine step machines.
inline RoutineHost ComponentRoutineHost(std::function<engine::Component*()> host) {
  RoutineHost h;
  h.start = [host](engine::Routine r) -> engine::RoutineHandle {
    engine::Component* c = host ? host() : nullptr;
    if (!c) return engine::RoutineHandle();
    return c->StartRoutine(std::move(r));
  };
  h.stop = [host](const engine::RoutineHandle& handle) {
    engine::Component* c = host ? host() : nullptr;
    if (c) c->StopRoutine(handle);
  };
  return h;
}

}  // namespace emberlyn::lua
