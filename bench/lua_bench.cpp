// Lua host speed: Lua-to-native calls through the binder and native-to-Lua calls, each paired
// with the raw Lua C API doing the same work in the same benchmark. Every iteration times one
// batch of ours and one batch of the raw code, alternating which goes first.
//   speed_vs_raw = raw time / our time (higher is better, 1.0 = as fast as the raw C API)
//   time_vs_raw  = our time / raw time (the goal for a bound plain method: <= 1.3)
// The reported time per iteration is ours (manual time).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>

#include "bindings/Bindings.h"
#include "lua/LuaState.h"
#include "binder/Binder.h"

namespace {

using emberlyn::lua::Binder;
using emberlyn::lua::LuaFunction;
using emberlyn::lua::State;

constexpr int kLoop = 1000;  // Lua-to-native calls per batch (one Lua loop)
constexpr int kCalls = 200;  // native-to-Lua calls per batch

struct Counter {
  double value = 0;
  double Get() const { return value; }
  double Add(double n) { return value += n; }
  double Mix(double a, double b, double c) { return value += a * b - c; }
  double Measure(const std::string& s) { return value += static_cast<double>(s.size()); }
};

// A class with a property (its lookups go through the property index, unlike Counter's).
struct Valued {
  double value = 0;
  double get_value() const { return value; }
  void set_value(double v) { value = v; }
};

double Scale(double x) { return x * 2; }

// The Lua side of each case; loaded once for ours and once for the raw code, so the two never
// share compiled traces.
const char kLoops[] = R"(
return {
  get = function(o, n) local s = 0 for i = 1, n do s = s + o:Get() end return s end,
  add = function(o, n) for i = 1, n do o:Add(1) end end,
  mix = function(o, n) for i = 1, n do o:Mix(1, 2, 3) end end,
  str = function(o, n) for i = 1, n do o:Measure("ember") end end,
  free = function(f, n) local s = 0 for i = 1, n do s = s + f(i) end return s end,
  prop = function(o, n) for i = 1, n do o.value = o.value + 1 end end,
}
)";

const char kScript[] = "function Echo(x) return x + 1 end";

using Clock = std::chrono::steady_clock;

template <class F>
double Seconds(F&& f) {
  auto t0 = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Times ours and the reference alternately, one batch each per iteration.
template <class Ours, class Raw>
void RunPaired(benchmark::State& st, int perBatch, Ours&& ours, Raw&& raw) {
  double oursSecs = 0, rawSecs = 0;
  bool oursFirst = true;
  for (auto _ : st) {
    double o = 0, r = 0;
    if (oursFirst) {
      o = Seconds(ours);
      r = Seconds(raw);
    } else {
      r = Seconds(raw);
      o = Seconds(ours);
    }
    oursFirst = !oursFirst;
    oursSecs += o;
    rawSecs += r;
    st.SetIterationTime(o);
  }
  st.SetItemsProcessed(st.iterations() * perBatch);
  if (oursSecs > 0 && rawSecs > 0) {
    st.counters["speed_vs_raw"] = rawSecs / oursSecs;
    st.counters["time_vs_raw"] = oursSecs / rawSecs;
    st.counters["raw_ns"] = rawSecs * 1e9 / (static_cast<double>(st.iterations()) * perBatch);
  }
}

// ---- The raw side: a userdata holding a Counter*, its methods as hand-written C functions.

constexpr char kRawMeta[] = "RawCounter";
constexpr char kRawValuedMeta[] = "RawValued";

Counter* RawSelf(lua_State* L) { return *static_cast<Counter**>(luaL_checkudata(L, 1, kRawMeta)); }
Valued* RawValuedSelf(lua_State* L) { return *static_cast<Valued**>(luaL_checkudata(L, 1, kRawValuedMeta)); }

int RawGet(lua_State* L) {
  lua_pushnumber(L, RawSelf(L)->Get());
  return 1;
}
int RawAdd(lua_State* L) {
  Counter* c = RawSelf(L);
  lua_pushnumber(L, c->Add(luaL_checknumber(L, 2)));
  return 1;
}
int RawMix(lua_State* L) {
  Counter* c = RawSelf(L);
  lua_pushnumber(L, c->Mix(luaL_checknumber(L, 2), luaL_checknumber(L, 3), luaL_checknumber(L, 4)));
  return 1;
}
int RawMeasure(lua_State* L) {
  Counter* c = RawSelf(L);
  size_t n = 0;
  const char* s = luaL_checklstring(L, 2, &n);
  lua_pushnumber(L, c->Measure(std::string(s, n)));
  return 1;
}
int RawScale(lua_State* L) {
  lua_pushnumber(L, Scale(luaL_checknumber(L, 1)));
  return 1;
}
// obj.key: methods first (upvalue 1), then the one property.
int RawIndex(lua_State* L) {
  Valued* c = RawValuedSelf(L);
  lua_pushvalue(L, 2);
  lua_rawget(L, lua_upvalueindex(1));
  if (!lua_isnil(L, -1)) return 1;
  const char* key = luaL_checkstring(L, 2);
  if (std::strcmp(key, "value") == 0) {
    lua_pushnumber(L, c->get_value());
    return 1;
  }
  return luaL_error(L, "RawValued has no member '%s'", key);
}
int RawNewIndex(lua_State* L) {
  Valued* c = RawValuedSelf(L);
  const char* key = luaL_checkstring(L, 2);
  if (std::strcmp(key, "value") == 0) {
    c->set_value(luaL_checknumber(L, 3));
    return 0;
  }
  return luaL_error(L, "RawValued.%s cannot be set", key);
}

// One state with both sides: `counter` and `valued` (bound), `rawCounter` and `rawValued`
// (hand-written), `Scale` and `RawScale`, and the loop tables of each side.
struct Fixture {
  State s;
  lua_State* L = s.L();
  Counter ours, raw;
  Valued oursValued, rawValued;
  int oursLoops = LUA_NOREF, rawLoops = LUA_NOREF;
  std::string error;

  Fixture() {
    s.SetErrorSink([this](const std::string& e) { error = e; });
    Binder b(L);
    b.Class<Counter>("Counter")
        .Function("Get", &Counter::Get)
        .Function("Add", &Counter::Add)
        .Function("Mix", &Counter::Mix)
        .Function("Measure", &Counter::Measure);
    b.Class<Valued>("Valued").Property("value", &Valued::get_value, &Valued::set_value);
    b.Function("Scale", &Scale);
    emberlyn::lua::Stack<Counter*>::Push(L, &ours);
    lua_setglobal(L, "counter");
    emberlyn::lua::Stack<Valued*>::Push(L, &oursValued);
    lua_setglobal(L, "valued");

    *static_cast<Counter**>(lua_newuserdata(L, sizeof(Counter*))) = &raw;
    luaL_newmetatable(L, kRawMeta);
    lua_newtable(L);
    const luaL_Reg methods[] = {{"Get", RawGet}, {"Add", RawAdd}, {"Mix", RawMix}, {"Measure", RawMeasure}};
    for (const auto& m : methods) {
      lua_pushcfunction(L, m.func);
      lua_setfield(L, -2, m.name);
    }
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    lua_setglobal(L, "rawCounter");

    *static_cast<Valued**>(lua_newuserdata(L, sizeof(Valued*))) = &rawValued;
    luaL_newmetatable(L, kRawValuedMeta);
    lua_newtable(L);  // its methods (none)
    lua_pushcclosure(L, &RawIndex, 1);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, &RawNewIndex);
    lua_setfield(L, -2, "__newindex");
    lua_setmetatable(L, -2);
    lua_setglobal(L, "rawValued");

    lua_pushcfunction(L, &RawScale);
    lua_setglobal(L, "RawScale");

    oursLoops = LoadLoops();
    rawLoops = LoadLoops();
  }
  ~Fixture() {
    luaL_unref(L, LUA_REGISTRYINDEX, oursLoops);
    luaL_unref(L, LUA_REGISTRYINDEX, rawLoops);
  }

  int LoadLoops() {
    if (luaL_loadstring(L, kLoops) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
      error = lua_tostring(L, -1);
      lua_pop(L, 1);
      return LUA_NOREF;
    }
    return luaL_ref(L, LUA_REGISTRYINDEX);
  }

  // loops[name](global, kLoop); false (and error set) when the call failed.
  bool RunLoop(int loops, const char* name, const char* global) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, loops);
    lua_getfield(L, -1, name);
    lua_getglobal(L, global);
    lua_pushnumber(L, kLoop);
    bool ok = lua_pcall(L, 2, 0, 0) == 0;
    if (!ok) error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "loop failed";
    lua_settop(L, 0);
    return ok;
  }
};

// A Lua loop calling the bound object, next to the same loop calling the hand-written one.
void LuaToNative(benchmark::State& st, const char* loop, const char* oursGlobal, const char* rawGlobal) {
  Fixture fx;
  bool ok = true;
  RunPaired(
      st, kLoop, [&] { ok = fx.RunLoop(fx.oursLoops, loop, oursGlobal) && ok; },
      [&] { ok = fx.RunLoop(fx.rawLoops, loop, rawGlobal) && ok; });
  if (!ok) st.SkipWithError(fx.error.c_str());
  benchmark::DoNotOptimize(fx.ours.value);
  benchmark::DoNotOptimize(fx.raw.value);
  benchmark::DoNotOptimize(fx.oursValued.value);
  benchmark::DoNotOptimize(fx.rawValued.value);
}

// obj:Get(), no argument, a number back.
void BM_BoundMethod0Args(benchmark::State& st) { LuaToNative(st, "get", "counter", "rawCounter"); }
BENCHMARK(BM_BoundMethod0Args)->UseManualTime();

// obj:Add(1), one number, a number back: the goal case.
void BM_BoundMethod1Arg(benchmark::State& st) { LuaToNative(st, "add", "counter", "rawCounter"); }
BENCHMARK(BM_BoundMethod1Arg)->UseManualTime();

// obj:Mix(1, 2, 3), three numbers, a number back.
void BM_BoundMethod3Args(benchmark::State& st) { LuaToNative(st, "mix", "counter", "rawCounter"); }
BENCHMARK(BM_BoundMethod3Args)->UseManualTime();

// obj:Measure("ember"): a string converted to the method's const std::string&.
void BM_BoundMethodString(benchmark::State& st) { LuaToNative(st, "str", "counter", "rawCounter"); }
BENCHMARK(BM_BoundMethodString)->UseManualTime();

// Scale(i): a bound free function.
void BM_BoundFreeFunction(benchmark::State& st) { LuaToNative(st, "free", "Scale", "RawScale"); }
BENCHMARK(BM_BoundFreeFunction)->UseManualTime();

// o.value = o.value + 1: a property read and written (raw: __index/__newindex C functions).
void BM_BoundPropertyGetSet(benchmark::State& st) { LuaToNative(st, "prop", "valued", "rawValued"); }
BENCHMARK(BM_BoundPropertyGetSet)->UseManualTime();

// What IScriptMgr::CallFunction does: find the global function and call it with the traceback
// handler, the miss check and converted arguments. Raw: the same lookup and protected call
// with a message handler.
void BM_CallGlobal(benchmark::State& st) {
  State s;
  s.DoString(kScript);
  lua_State* L = s.L();
  lua_pushcfunction(L, &emberlyn::lua::Traceback);
  int handler = luaL_ref(L, LUA_REGISTRYINDEX);
  double x = 0;
  bool ok = true;
  RunPaired(
      st, kCalls,
      [&] {
        for (int i = 0; i < kCalls; ++i) ok = s.CallGlobal("Echo", x + i) && ok;
      },
      [&] {
        for (int i = 0; i < kCalls; ++i) {
          lua_rawgeti(L, LUA_REGISTRYINDEX, handler);
          lua_getglobal(L, "Echo");
          lua_pushnumber(L, x + i);
          ok = lua_pcall(L, 1, 0, -3) == 0 && ok;
          lua_settop(L, 0);
        }
      });
  if (!ok) st.SkipWithError("call failed");
  luaL_unref(L, LUA_REGISTRYINDEX, handler);
}
BENCHMARK(BM_CallGlobal)->UseManualTime();

// A function reference held from C++ (callbacks stored in framework fields), with its result.
// Raw: a registry reference, the handler, a protected call and the number read back.
void BM_CallHeldFunction(benchmark::State& st) {
  State s;
  s.DoString(kScript);
  lua_State* L = s.L();
  LuaFunction f = s.GetFunction("Echo");
  lua_getglobal(L, "Echo");
  int ref = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_pushcfunction(L, &emberlyn::lua::Traceback);
  int handler = luaL_ref(L, LUA_REGISTRYINDEX);
  double x = 0, y = 0;
  RunPaired(
      st, kCalls,
      [&] {
        for (int i = 0; i < kCalls; ++i) x = f.Call<double>(x);
      },
      [&] {
        for (int i = 0; i < kCalls; ++i) {
          lua_rawgeti(L, LUA_REGISTRYINDEX, handler);
          lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
          lua_pushnumber(L, y);
          if (lua_pcall(L, 1, 1, -3) == 0) y = lua_tonumber(L, -1);
          lua_settop(L, 0);
        }
      });
  benchmark::DoNotOptimize(x);
  benchmark::DoNotOptimize(y);
  if (x != y) st.SkipWithError("the two sides disagree");
  luaL_unref(L, LUA_REGISTRYINDEX, ref);
  luaL_unref(L, LUA_REGISTRYINDEX, handler);
}
BENCHMARK(BM_CallHeldFunction)->UseManualTime();

// The start-up's share of the binder: a fresh host state binding every framework class, as the
// player does once (no reference side: the time itself is the figure). Manual time is BindAll
// alone; lua_kb is what the bound tables take in the state.
void BM_BindEveryClass(benchmark::State& st) {
  emberlyn::RegisterAllBindings();
  double kb = 0;
  for (auto _ : st) {
    emberlyn::lua::LuaState host;
    int before = lua_gc(host.L(), LUA_GCCOUNT, 0);
    st.SetIterationTime(Seconds([&] { host.BindAll(); }));
    kb = lua_gc(host.L(), LUA_GCCOUNT, 0) - before;
  }
  st.counters["lua_kb"] = kb;
}
BENCHMARK(BM_BindEveryClass)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
