#pragma once
// Compiled Lua chunks for the tests of what the host refuses to load.
#include <lua.hpp>

#include <string>

namespace emberlyn::testing {

// What `luajit -b` writes for the code (empty when it does not compile).
inline std::string LuaByteCodeOf(const std::string& code) {
  lua_State* L = luaL_newstate();
  std::string out;
  if (luaL_loadstring(L, code.c_str()) == 0) {
    lua_dump(
        L,
        [](lua_State*, const void* p, size_t n, void* ud) {
          static_cast<std::string*>(ud)->append(static_cast<const char*>(p), n);
          return 0;
        },
        &out);
  }
  lua_close(L);
  return out;
}

}  // namespace emberlyn::testing
