// Lua host speed: native-to-Lua calls (CallFunction round trips) and Lua-to-native bound calls,
// each next to the raw Lua C API doing the same call. The binder benchmarks report "vs_raw":
// their rate divided by the raw rate measured just before (1.0 = as fast as the raw C API).
#include <benchmark/benchmark.h>

#include <chrono>

#include "lua/bind/Binder.h"

namespace {

using emberlyn::lua::Binder;
using emberlyn::lua::LuaFunction;
using emberlyn::lua::State;

constexpr int kLoop = 1000;
double rawCallRate = 0;
double rawBoundRate = 0;

struct Counter {
  double value = 0;
  double Add(double n) { return value += n; }
};

const char kScript[] = R"(
function Echo(x) return x + 1 end
function LoopBound(o, n) for i = 1, n do o:Add(1) end end
)";

double Rate(benchmark::State& st, std::chrono::steady_clock::time_point start, int perIteration) {
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return secs > 0 ? static_cast<double>(st.iterations()) * perIteration / secs : 0;
}

// Raw C API: look up the global, push the argument, protected call, read the result.
void BM_CallFunction_RawCApi(benchmark::State& st) {
  State s;
  s.DoString(kScript);
  lua_State* L = s.L();
  double x = 0;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : st) {
    lua_getglobal(L, "Echo");
    lua_pushnumber(L, x);
    if (lua_pcall(L, 1, 0, 0) != 0) st.SkipWithError("call failed");
    x += 1;
  }
  benchmark::DoNotOptimize(x);
  rawCallRate = Rate(st, start, 1);
  st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_CallFunction_RawCApi);

// What IScriptMgr::CallFunction does: find the global function and call it (with the
// traceback handler, the miss check and converted arguments).
void BM_CallFunction_Binder(benchmark::State& st) {
  State s;
  s.DoString(kScript);
  double x = 0;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : st) {
    s.CallGlobal("Echo", x);
    x += 1;
  }
  benchmark::DoNotOptimize(x);
  if (rawCallRate > 0) st.counters["vs_raw"] = Rate(st, start, 1) / rawCallRate;
  st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_CallFunction_Binder);

// A function reference held from C++ (callbacks stored in framework fields), with its result.
void BM_CallFunction_BinderHeldRef(benchmark::State& st) {
  State s;
  s.DoString(kScript);
  LuaFunction f = s.GetFunction("Echo");
  double x = 0;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : st) x = f.Call<double>(x);
  benchmark::DoNotOptimize(x);
  if (rawCallRate > 0) st.counters["vs_raw"] = Rate(st, start, 1) / rawCallRate;
  st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_CallFunction_BinderHeldRef);

int RawAdd(lua_State* L) {
  auto* c = *static_cast<Counter**>(luaL_checkudata(L, 1, "RawCounter"));
  lua_pushnumber(L, c->Add(luaL_checknumber(L, 2)));
  return 1;
}

// Raw C API: a userdata with a metatable whose __index table holds a C function.
void BM_BoundCall_RawCApi(benchmark::State& st) {
  State s;
  s.DoString(kScript);
  lua_State* L = s.L();
  Counter c;
  *static_cast<Counter**>(lua_newuserdata(L, sizeof(Counter*))) = &c;
  luaL_newmetatable(L, "RawCounter");
  lua_newtable(L);
  lua_pushcfunction(L, &RawAdd);
  lua_setfield(L, -2, "Add");
  lua_setfield(L, -2, "__index");
  lua_setmetatable(L, -2);
  lua_setglobal(L, "rawCounter");
  lua_getglobal(L, "LoopBound");
  int loop = luaL_ref(L, LUA_REGISTRYINDEX);
  auto start = std::chrono::steady_clock::now();
  for (auto _ : st) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, loop);
    lua_getglobal(L, "rawCounter");
    lua_pushnumber(L, kLoop);
    if (lua_pcall(L, 2, 0, 0) != 0) st.SkipWithError("loop failed");
  }
  benchmark::DoNotOptimize(c.value);
  rawBoundRate = Rate(st, start, kLoop);
  st.SetItemsProcessed(st.iterations() * kLoop);
}
BENCHMARK(BM_BoundCall_RawCApi);

// The binder: the same method declared with Function("Add", &Counter::Add).
void BM_BoundCall_Binder(benchmark::State& st) {
  State s;
  s.DoString(kScript);
  Binder b(s.L());
  b.Class<Counter>("Counter").Function("Add", &Counter::Add);
  Counter c;
  emberlyn::lua::Stack<Counter*>::Push(s.L(), &c);
  lua_setglobal(s.L(), "counter");
  lua_State* L = s.L();
  lua_getglobal(L, "LoopBound");
  int loop = luaL_ref(L, LUA_REGISTRYINDEX);
  auto start = std::chrono::steady_clock::now();
  for (auto _ : st) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, loop);
    lua_getglobal(L, "counter");
    lua_pushnumber(L, kLoop);
    if (lua_pcall(L, 2, 0, 0) != 0) st.SkipWithError(lua_tostring(L, -1));
  }
  benchmark::DoNotOptimize(c.value);
  if (rawBoundRate > 0) st.counters["vs_raw"] = Rate(st, start, kLoop) / rawBoundRate;
  st.SetItemsProcessed(st.iterations() * kLoop);
}
BENCHMARK(BM_BoundCall_Binder);

}  // namespace
