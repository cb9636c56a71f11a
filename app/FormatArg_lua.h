#pragma once
// Format arguments (LogUtils, IScriptMgr::CallFunction) on the Lua stack: Lua values as they are;
// tables and objects by their text form.
#include "app/LogUtils.h"
#include "binder/Binder.h"

namespace emberlyn::lua {

template <>
struct Stack<FormatArg> {
  static void Push(lua_State* L, const FormatArg& a) {
    switch (a.kind) {
      case FormatArg::Kind::Null:
        lua_pushnil(L);
        break;
      case FormatArg::Kind::Bool:
        lua_pushboolean(L, a.i != 0);
        break;
      case FormatArg::Kind::Int:
        lua_pushnumber(L, static_cast<lua_Number>(a.i));
        break;
      case FormatArg::Kind::UInt:
        lua_pushnumber(L, static_cast<lua_Number>(a.u));
        break;
      case FormatArg::Kind::Float:
      case FormatArg::Kind::Double:
        lua_pushnumber(L, a.d);
        break;
      case FormatArg::Kind::Text:
        lua_pushlstring(L, a.s.data(), a.s.size());
        break;
    }
  }
  static FormatArg Get(lua_State* L, int idx, const Site&) {
    switch (lua_type(L, idx)) {
      case LUA_TNONE:
      case LUA_TNIL:
        return FormatArg();
      case LUA_TBOOLEAN:
        return FormatArg(lua_toboolean(L, idx) != 0);
      case LUA_TNUMBER: {
        double d = lua_tonumber(L, idx);
        // Range first: casting NaN, an infinity or a huge value to an integer is undefined.
        if (d > -9.2e18 && d < 9.2e18 && d == static_cast<double>(static_cast<int64_t>(d))) {
          return FormatArg(static_cast<int64_t>(d));
        }
        return FormatArg(d);
      }
      case LUA_TSTRING: {
        size_t n = 0;
        const char* s = lua_tolstring(L, idx, &n);
        return FormatArg(std::string(s, n));
      }
      default: {
        lua_getglobal(L, "tostring");
        lua_pushvalue(L, idx);
        lua_call(L, 1, 1);
        size_t n = 0;
        const char* s = lua_tolstring(L, -1, &n);
        FormatArg out(std::string(s ? s : "", n));
        lua_pop(L, 1);
        return out;
      }
    }
  }
};

// The trailing arguments as format arguments.
inline std::vector<FormatArg> FormatArgs(const Rest& rest) {
  std::vector<FormatArg> out;
  out.reserve(rest.count);
  for (int i = 0; i < rest.count; ++i) out.push_back(Stack<FormatArg>::Get(rest.L, rest.index(i), Site{}));
  return out;
}

}  // namespace emberlyn::lua
