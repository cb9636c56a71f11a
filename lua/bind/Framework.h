#pragma once
// Conversions for framework types: engine objects are held by weak handles (a destroyed scene
// object reads as destroyed, never as a dangling pointer), and emberlyn::Callback /
// emberlyn::Multicast take Lua functions with their identity, so that a script can remove the
// function it added.
#include <cstdint>

#include "app/LogUtils.h"
#include "app/Multicast.h"
#include "engine/assets/Asset.h"
#include "engine/core/Object.h"
#include "lua/bind/Function.h"

namespace emberlyn::lua {

template <class T>
struct PointerPolicy<T, std::enable_if_t<std::is_base_of_v<engine::Object, T>>> {
  static constexpr bool kTracked = true;
  static void Push(lua_State* L, T* p) {
    detail::PushCached<HandleHolder<T, engine::Handle<T>>>(L, ClassOf<T>(), static_cast<void*>(p), false,
                                                           engine::Handle<T>(p));
  }
};

template <class T>
struct Stack<engine::Handle<T>, void> {
  static void Push(lua_State* L, const engine::Handle<T>& h) { Stack<T*>::Push(L, h.get()); }
  static engine::Handle<T> Get(lua_State* L, int idx, const Site& site) {
    return engine::Handle<T>(GetObject<T>(L, idx, site, true));
  }
};

// A Lua function becomes a Callback whose identity is the function itself: converting the same
// function twice gives equal callbacks (Multicast::Remove finds it). The callback holds the
// function by a registry reference until the last copy goes, and is inert once the state closed.
template <class... A>
struct Stack<Callback<A...>, void> {
  using C = Callback<A...>;
  static void Push(lua_State* L, const C& c) {
    if (!c) {
      lua_pushnil(L);
      return;
    }
    PushFunction(L, [c](A... a) { c(a...); }, "", "callback");
  }
  static C Get(lua_State* L, int idx, const Site& site) {
    if (lua_isnoneornil(L, idx)) return C();
    if (lua_type(L, idx) != LUA_TFUNCTION) ThrowType(L, idx, site, "function");
    LuaFunction fn(L, idx);
    const void* id = fn.identity();
    StateLife* life = fn.life();
    return C::Keyed(
        [fn](A... a) {
          const LuaFunction keep = fn;  // survives the script replacing the field it sits in
          keep.TryCall(a...);
        },
        life,
                    static_cast<uint64_t>(reinterpret_cast<uintptr_t>(id)));
  }
};

// Format arguments (LogUtils, IScriptMgr::CallFunction): Lua values as they are; tables and
// objects by their text form.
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
        if (d == static_cast<double>(static_cast<int64_t>(d)) && d > -9.2e18 && d < 9.2e18) {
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

// Asset types as the scripts write them: nil or "any", "bytes", "texture", "data", "template",
// "scene", "bundle", or "data:ClassName" for data objects of one class.
template <>
struct Stack<engine::AssetType> {
  static void Push(lua_State* L, const engine::AssetType& t) {
    std::string s = engine::AssetKindName(t.kind);
    if (!t.typeName.empty()) s += ":" + t.typeName;
    lua_pushlstring(L, s.data(), s.size());
  }
  static engine::AssetType Get(lua_State* L, int idx, const Site& site) {
    if (lua_isnoneornil(L, idx)) return engine::AssetType::Any();
    if (lua_type(L, idx) != LUA_TSTRING) ThrowType(L, idx, site, "asset type name");
    std::string s = lua_tostring(L, idx);
    std::string type;
    if (size_t colon = s.find(':'); colon != std::string::npos) {
      type = s.substr(colon + 1);
      s.resize(colon);
    }
    for (int k = 0; k <= static_cast<int>(engine::AssetKind::Bundle); ++k) {
      auto kind = static_cast<engine::AssetKind>(k);
      if (s == engine::AssetKindName(kind)) return engine::AssetType::Of(kind, type);
    }
    throw Error(site.Prefix() + "unknown asset type '" + s + "'");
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
