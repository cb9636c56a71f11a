#pragma once
#include <lua.hpp>

#include <string>
#include <string_view>

namespace emberlyn::lua {

// Script chunks load as source text only: LuaJIT does not verify byte code, so a crafted chunk
// reaches past the interpreter. A chunk that starts like byte code is refused by name.
inline bool IsByteCode(std::string_view code) { return !code.empty() && code[0] == '\x1b'; }

// luaL_loadbuffer for script text; on failure the error text is on the stack (non-zero result).
inline int LoadScriptText(lua_State* L, std::string_view code, const std::string& chunkName, std::string_view name) {
  if (IsByteCode(code)) {
    std::string msg = "byte code is not loaded: " + std::string(name);
    lua_pushlstring(L, msg.data(), msg.size());
    return LUA_ERRSYNTAX;
  }
  return luaL_loadbufferx(L, code.data(), code.size(), chunkName.c_str(), "t");
}

// The name a chunk name stands for: without its "@" (file) or "=" (as given) mark.
inline std::string_view ChunkDisplayName(std::string_view chunkName) {
  if (!chunkName.empty() && (chunkName[0] == '@' || chunkName[0] == '=')) chunkName.remove_prefix(1);
  return chunkName;
}

}  // namespace emberlyn::lua
