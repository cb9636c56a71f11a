#pragma once
// The "profiler" module: counts calls and time per Lua function while started.
//   local p = require "profiler"
//   p:start()            (or p.start(p))  hooks calls and returns; the JIT is off meanwhile
//   local report = p:stop()               unhooks, logs one line per function (most time first)
//                                         and returns { {name=, calls=, ms=}, ... }
#include <lua.hpp>

namespace emberlyn::lua {

int OpenProfiler(lua_State* L);

}  // namespace emberlyn::lua
