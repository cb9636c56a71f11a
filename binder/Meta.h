#pragma once
// Metatables of bound classes: member lookup, finalising, equality and names of boxes. Native
// functions keep the metatables of their object parameters, so this comes before them.
#include "binder/Core.h"

namespace emberlyn::lua {

namespace detail {

inline const ClassInfo* UpClass(lua_State* L, int up) {
  return static_cast<const ClassInfo*>(lua_touserdata(L, lua_upvalueindex(up)));
}

inline void UseIndexFunction(lua_State* L, const ClassInfo& cls);

// Looks key up in t and the tables it chains to (metatable __index tables), without calling
// anything; pushes the value or nil.
inline void ChainGet(lua_State* L, int t, int key) {
  lua_pushvalue(L, t);
  for (int depth = 0; depth < 64; ++depth) {
    lua_pushvalue(L, key);
    lua_rawget(L, -2);
    if (!lua_isnil(L, -1) || !lua_getmetatable(L, -2)) break;
    lua_pushliteral(L, "__index");
    lua_rawget(L, -2);
    if (!lua_istable(L, -1)) {
      lua_pop(L, 2);
      break;
    }
    lua_replace(L, -4);  // continue with the base table
    lua_pop(L, 2);
  }
  lua_remove(L, -2);
}

inline const ClassInfo* UpClass(lua_State* L, int up);

// Unknown member of a class without properties (its __index is the member table itself).
inline int MissingMember(lua_State* L) {
  const ClassInfo* cls = static_cast<const ClassInfo*>(lua_touserdata(L, lua_upvalueindex(1)));
  const char* key = lua_isstring(L, 2) ? lua_tostring(L, 2) : luaL_typename(L, 2);
  return luaL_error(L, "%s has no member '%s'", cls->name.c_str(), key);
}

// obj.key for classes with properties: methods first, then property getters (both tables
// chain to the base class).
inline int InstanceIndex(lua_State* L) {
  ChainGet(L, lua_upvalueindex(1), 2);
  if (!lua_isnil(L, -1)) return 1;
  lua_pop(L, 1);
  ChainGet(L, lua_upvalueindex(2), 2);
  if (lua_isfunction(L, -1)) {
    lua_pushvalue(L, 1);
    lua_call(L, 1, 1);
    return 1;
  }
  const ClassInfo* cls = UpClass(L, 3);
  const char* key = lua_isstring(L, 2) ? lua_tostring(L, 2) : luaL_typename(L, 2);
  return luaL_error(L, "%s has no member '%s'", cls->name.c_str(), key);
}

inline int InstanceNewIndex(lua_State* L) {
  lua_pushvalue(L, 2);
  lua_gettable(L, lua_upvalueindex(1));
  if (lua_isfunction(L, -1)) {
    lua_pushvalue(L, 1);
    lua_pushvalue(L, 3);
    lua_call(L, 2, 0);
    return 0;
  }
  const ClassInfo* cls = UpClass(L, 2);
  const char* key = lua_isstring(L, 2) ? lua_tostring(L, 2) : luaL_typename(L, 2);
  return luaL_error(L, "%s.%s cannot be set (no such writable member)", cls->name.c_str(), key);
}

inline int BoxGc(lua_State* L) {
  auto* box = static_cast<Box*>(lua_touserdata(L, 1));
  detail::boxGeneration.fetch_add(1, std::memory_order_relaxed);
  if (box && box->holder) {
    box->object = nullptr;
    box->holder->~Holder();
    box->holder = nullptr;
  }
  return 0;
}

inline int BoxEq(lua_State* L) {
  Box* a = ToBox(L, 1);
  Box* b = ToBox(L, 2);
  if (!a || !b) {
    lua_pushboolean(L, 0);
  } else {
    void* pa = a->holder->get();
    void* pb = b->holder->get();
    lua_pushboolean(L, pa && pa == pb);
  }
  return 1;
}

inline int BoxToString(lua_State* L) {
  Box* b = ToBox(L, 1);
  if (!b) {
    lua_pushstring(L, "(released)");
  } else if (void* p = b->holder->get()) {
    lua_pushfstring(L, "%s: %p", b->cls->name.c_str(), p);
  } else {
    lua_pushfstring(L, "%s: destroyed", b->cls->name.c_str());
  }
  return 1;
}
}  // namespace detail

// What getmetatable answers for bound objects and class tables.
inline constexpr const char kProtectedMetatable[] = "protected";

inline void PushClassMetatable(lua_State* L, const ClassInfo& cls) {
  lua_pushlightuserdata(L, const_cast<ClassInfo*>(&cls));
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (lua_istable(L, -1)) return;
  lua_pop(L, 1);
  lua_createtable(L, 1, 9);  // [1] and the nine fields below
  int mt = lua_gettop(L);
  lua_pushlightuserdata(L, const_cast<ClassInfo*>(&cls));
  lua_rawseti(L, mt, 1);
  lua_newtable(L);  // members
  lua_newtable(L);  // getters
  lua_newtable(L);  // setters
  lua_pushvalue(L, -3);
  lua_setfield(L, mt, "__members");
  lua_pushvalue(L, -2);
  lua_setfield(L, mt, "__getters");
  lua_pushvalue(L, -1);
  lua_setfield(L, mt, "__setters");
  // __newindex(setters, cls)
  lua_pushlightuserdata(L, const_cast<ClassInfo*>(&cls));
  lua_pushcclosure(L, &detail::InstanceNewIndex, 2);
  lua_setfield(L, mt, "__newindex");
  lua_pop(L, 1);  // getters
  // Without properties, __index is the member table itself (the interpreter's fast path); the
  // end of its chain reports unknown members.
  lua_createtable(L, 0, 1);
  lua_pushlightuserdata(L, const_cast<ClassInfo*>(&cls));
  lua_pushcclosure(L, &detail::MissingMember, 1);
  lua_setfield(L, -2, "__index");
  lua_setmetatable(L, -2);
  lua_setfield(L, mt, "__index");
  lua_pushcfunction(L, &detail::BoxGc);
  lua_setfield(L, mt, "__gc");
  lua_pushcfunction(L, &detail::BoxEq);
  lua_setfield(L, mt, "__eq");
  lua_pushcfunction(L, &detail::BoxToString);
  lua_setfield(L, mt, "__tostring");
  // Scripts see no metatable: its __gc, member tables and class record stay out of reach.
  lua_pushstring(L, kProtectedMetatable);
  lua_setfield(L, mt, "__metatable");
  lua_pushlightuserdata(L, const_cast<ClassInfo*>(&cls));
  lua_pushvalue(L, mt);
  lua_rawset(L, LUA_REGISTRYINDEX);
  if (cls.hasGetters) detail::UseIndexFunction(L, cls);
}

namespace detail {
// Switches a class to the __index function that also serves property getters.
inline void UseIndexFunction(lua_State* L, const ClassInfo& cls) {
  PushClassMetatable(L, cls);
  lua_getfield(L, -1, "__members");
  lua_getfield(L, -2, "__getters");
  lua_pushlightuserdata(L, const_cast<ClassInfo*>(&cls));
  lua_pushcclosure(L, &InstanceIndex, 3);
  lua_setfield(L, -2, "__index");
  lua_pop(L, 1);
}
}  // namespace detail

}  // namespace emberlyn::lua
