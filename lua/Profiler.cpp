/*
 * Measures how often Lua functions run and how long they take, using a debug hook. OpenProfiler
 * keeps one Profile per Lua state in the registry, where Start, Stop and Hook find it again. While
 * running, call events push an open entry for the current coroutine and return events pop one,
 * adding the elapsed time to its Stat. Stop puts the earlier hook back and turns the stats into a
 * sorted report.
 */
#include "lua/Profiler.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/Log.h"
#include "lua/ScriptLimits.h"

namespace emberlyn::lua {
namespace {

char kProfilerKey;

using Clock = std::chrono::steady_clock;

// The seconds include time spent in callees, and recursion adds up: an outer call of 10 ms around
// an inner call of the same function of 6 ms gives 16 ms.
struct Stat {
  long calls = 0;
  double seconds = 0;
};

struct Profile {
  bool running = false;
  // The hook in place before start (the script limits): called on count events, given back on stop.
  lua_Hook previous = nullptr;
  int previousMask = 0;
  int previousCount = 0;
  std::unordered_map<std::string, Stat> stats;
  // Open calls per coroutine: (function key, start time).
  std::unordered_map<lua_State*, std::vector<std::pair<const std::string*, Clock::time_point>>> open;
};

Profile* GetProfile(lua_State* L) {
  lua_pushlightuserdata(L, &kProfilerKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  auto* p = static_cast<Profile*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  return p;
}

void Hook(lua_State* L, lua_Debug* ar) {
  Profile* p = GetProfile(L);
  if (!p || !p->running) return;
  if (ar->event == LUA_HOOKCOUNT) {
    // This hook displaces the earlier one, so without this call the script limits would go
    // unchecked while profiling.
    if (p->previous) p->previous(L, ar);
    return;
  }
  auto now = Clock::now();
  auto& stack = p->open[L];
  if (ar->event == LUA_HOOKCALL) {
    lua_getinfo(L, "nS", ar);
    char where[64];
    std::snprintf(where, sizeof(where), ":%d", ar->linedefined);
    // The key joins name, source and definition line, as in "update (main.lua:12)". A function
    // called under two names gets two rows, and one without a name shows as "?".
    std::string key = std::string(ar->name ? ar->name : "?") + " (" + ar->short_src + where + ")";
    auto it = p->stats.try_emplace(std::move(key)).first;
    it->second.calls++;
    // The pointer to the key stays valid while stats grows, since unordered_map never moves its
    // elements; erasing or clearing stats would break it.
    stack.emplace_back(&it->first, now);
  } else if (!stack.empty()) {
    auto [key, start] = stack.back();
    stack.pop_back();
    p->stats[*key].seconds += std::chrono::duration<double>(now - start).count();
  }
}

int Start(lua_State* L) {
  Profile* p = GetProfile(L);
  if (!p || p->running) return 0;
  p->stats.clear();
  p->open.clear();
  p->running = true;
  // Compiled code does not call hooks.
  luaJIT_setmode(L, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF);
  p->previous = lua_gethook(L);
  p->previousMask = lua_gethookmask(L);
  p->previousCount = lua_gethookcount(L);
  lua_sethook(L, &Hook, LUA_MASKCALL | LUA_MASKRET | (p->previousMask & LUA_MASKCOUNT), p->previousCount);
  return 0;
}

int Stop(lua_State* L) {
  Profile* p = GetProfile(L);
  if (!p || !p->running) {
    lua_newtable(L);
    return 1;
  }
  // The limits' hook goes back in place (or theirs replaced this one meanwhile: it stays).
  if (lua_gethook(L) == &Hook) lua_sethook(L, p->previous, p->previousMask, p->previousCount);
  // While the time limit is on the JIT has to stay off, because the limit's hook would miss
  // compiled code.
  if (ScriptLimiter::JitAllowed(L)) luaJIT_setmode(L, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_ON);
  p->running = false;
  // Calls still open count up to now.
  auto now = Clock::now();
  for (auto& [thread, stack] : p->open) {
    for (auto& [key, start] : stack) p->stats[*key].seconds += std::chrono::duration<double>(now - start).count();
  }
  // Cleared before stats, whose keys these entries point to.
  p->open.clear();
  std::vector<std::pair<std::string, Stat>> rows(p->stats.begin(), p->stats.end());
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
    return a.second.seconds != b.second.seconds ? a.second.seconds > b.second.seconds : a.first < b.first;
  });
  lua_createtable(L, static_cast<int>(rows.size()), 0);
  int i = 1;
  for (const auto& [name, st] : rows) {
    char line[64];
    std::snprintf(line, sizeof(line), " calls=%ld ms=%.3f", st.calls, st.seconds * 1000.0);
    engine::Debug::Log("[profiler] " + name + line);
    lua_createtable(L, 0, 3);
    lua_pushlstring(L, name.data(), name.size());
    lua_setfield(L, -2, "name");
    lua_pushnumber(L, static_cast<lua_Number>(st.calls));
    lua_setfield(L, -2, "calls");
    lua_pushnumber(L, st.seconds * 1000.0);
    lua_setfield(L, -2, "ms");
    lua_rawseti(L, -2, i++);
  }
  p->stats.clear();
  return 1;
}

int Gc(lua_State* L) {
  auto* p = static_cast<Profile*>(lua_touserdata(L, 1));
  if (p) p->~Profile();
  return 0;
}

}  // namespace

int OpenProfiler(lua_State* L) {
  // A second open on the same state keeps the existing Profile, so a running measurement goes on.
  if (!GetProfile(L)) {
    lua_pushlightuserdata(L, &kProfilerKey);
    void* mem = lua_newuserdata(L, sizeof(Profile));
    // Constructed before the metatable is attached, so Gc never meets raw memory.
    new (mem) Profile();
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, &Gc);
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
  }
  lua_createtable(L, 0, 2);
  lua_pushcfunction(L, &Start);
  lua_setfield(L, -2, "start");
  lua_pushcfunction(L, &Stop);
  lua_setfield(L, -2, "stop");
  return 1;
}

}  // namespace emberlyn::lua
