#pragma once
// Conversions for engine types and callbacks: engine objects are held by weak handles (a destroyed
// scene object reads as destroyed, never as a dangling pointer), and callback types with identity
// take Lua functions. The binder includes no framework header: framework types that need a
// conversion of their own declare it next to themselves (app/FormatArg_lua.h).
#include <cstdint>

#include <concepts>
#include <functional>

#include "engine/assets/Asset.h"
#include "engine/core/Object.h"
#include "binder/Function.h"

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

// Callback types with identity (KeyedCallback, binder/Api.h): a Lua function becomes a callback whose identity is the
// function itself: converting the same function twice gives equal callbacks (so a script can remove the function it
// added). The callback holds the function by a registry reference until the last copy goes, and is inert once the state
// closed.
namespace detail {
template <class C, class Fn>
struct CallbackStack;
template <class C, class... A>
struct CallbackStack<C, std::function<void(A...)>> {
  static void Push(lua_State* L, const C& c) {
    if (!c) {
      lua_pushnil(L);
      return;
    }
    PushFunction(
        L, [c](A... a) { c(a...); }, "", "callback");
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
        life, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(id)));
  }
};
}  // namespace detail

template <class C>
struct Stack<C, std::enable_if_t<KeyedCallback<C>>> : detail::CallbackStack<C, typename C::Fn> {};
template <class C>
struct ApiType<C, std::enable_if_t<KeyedCallback<C>>> {
  static std::string Name() { return ApiTypeName<typename C::Fn>(); }
};
template <>
struct ApiType<engine::AssetType> {
  static std::string Name() { return "string"; }  // "any", "bytes", ..., "data:ClassName"
};
template <class T>
struct ApiType<engine::Handle<T>, void> {
  static std::string Name() { return ApiTypeName<T>(); }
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

}  // namespace emberlyn::lua
