#pragma once
// Conversions between C++ values and the Lua stack: Stack<T>::Push(L, v) and
// Stack<T>::Get(L, idx, site). A class type without a conversion of its own is a bound class.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <variant>
#include <vector>

#include "binder/Ref.h"

namespace emberlyn::lua {

namespace detail {
// Pushes the box of a pointer, reusing the userdata already made for it while that one still
// holds the same live object, so that the scripts see one identity per object. Each class keeps
// two weak caches in its metatable: owning boxes ([2]) and the others ([3]). An owning box is
// preferred for any push (it keeps the object alive); an owning push never reuses a box that
// does not own, or the shared owner would be dropped and the box dangle.
inline Box* CachedBox(lua_State* L, int mt, int slot, void* key) {
  lua_rawgeti(L, mt, slot);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    return nullptr;
  }
  lua_pushlightuserdata(L, key);
  lua_rawget(L, -2);
  Box* b = ToBox(L, -1);
  if (b && b->holder->get() == key) {
    lua_remove(L, -2);
    return b;
  }
  lua_pop(L, 2);
  return nullptr;
}

inline void StoreCachedBox(lua_State* L, int mt, int slot, void* key) {
  lua_rawgeti(L, mt, slot);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_createtable(L, 0, 1);
    lua_pushliteral(L, "v");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    lua_pushvalue(L, -1);
    lua_rawseti(L, mt, slot);
  }
  lua_pushlightuserdata(L, key);
  lua_pushvalue(L, -3);
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

inline constexpr int kOwnedCacheSlot = 2;
inline constexpr int kOtherCacheSlot = 3;

template <class H, class... A>
void PushCached(lua_State* L, const ClassInfo& cls, void* key, bool owning, A&&... args) {
  lua_pushlightuserdata(L, &kCacheKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  bool caching = lua_istable(L, -1);
  lua_pop(L, 1);
  if (!caching) {
    NewBox<H>(L, cls, std::forward<A>(args)...);
    return;
  }
  PushClassMetatable(L, cls);
  int mt = lua_gettop(L);
  if (CachedBox(L, mt, kOwnedCacheSlot, key) || (!owning && CachedBox(L, mt, kOtherCacheSlot, key))) {
    lua_remove(L, mt);
    return;
  }
  NewBox<H>(L, cls, std::forward<A>(args)...);
  StoreCachedBox(L, mt, owning ? kOwnedCacheSlot : kOtherCacheSlot, key);
  lua_remove(L, mt);
}

}  // namespace detail

// Pushes p as a part of the boxed object at parentIdx: the new box keeps the parent's userdata
// alive and reads as gone when the parent does.
inline void PushPart(lua_State* L, const ClassInfo& cls, void* p, int parentIdx) {
  if (parentIdx < 0) parentIdx = lua_gettop(L) + parentIdx + 1;
  Box* parent = ToBox(L, parentIdx);
  if (!parent) throw Error("a part of " + cls.name + " needs its parent object");
  NewBox<PartHolder>(L, cls, parent, p);
  lua_createtable(L, 1, 0);
  lua_pushvalue(L, parentIdx);
  lua_rawseti(L, -2, 1);
  lua_setfenv(L, -2);
}

// How a T* is held by the box made for it. Default: not owning. Engine objects use a weak
// handle (see EngineHandles.h), so a destroyed object reads as destroyed.
template <class T, class Enable = void>
struct PointerPolicy {
  static constexpr bool kTracked = false;  // true: the box sees the object's destruction itself
  static void Push(lua_State* L, T* p) {
    void* raw = const_cast<void*>(static_cast<const void*>(p));
    detail::PushCached<RawHolder>(L, ClassOf<std::remove_cv_t<T>>(), raw, false, raw);
  }
};

// Object pointer from a value; dead objects and nil give null, anything else that is not a T
// raises an error.
template <class T>
T* GetObject(lua_State* L, int idx, const Site& site, bool allowNull, bool* wasDead = nullptr) {
  using U = std::remove_cv_t<T>;
  if (lua_isnoneornil(L, idx)) {
    if (allowNull) return nullptr;
    ThrowType(L, idx, site, ClassOf<U>().name.c_str());
  }
  Box* box = ToBox(L, idx);
  if (!box) ThrowType(L, idx, site, ClassOf<U>().name.c_str());
  bool dead = false;
  void* p = CastBox(box, ClassOf<U>(), &dead);
  if (dead) {
    if (wasDead) *wasDead = true;
    if (allowNull) return nullptr;
    if (box->holder->borrowed()) {
      throw Error(site.Prefix() + box->cls->name +
                  " was lent to a callback only while it ran (copy the fields you need)");
    }
    throw Error(site.Prefix() + box->cls->name + " has been destroyed");
  }
  if (!p) ThrowType(L, idx, site, ClassOf<U>().name.c_str());
  return static_cast<T*>(p);
}

// Bound classes (every class without a conversion below).
template <class T, class Enable>
struct Stack {
  static constexpr bool kBound = true;
  static void Push(lua_State* L, const T& v) {
    if constexpr (std::is_copy_constructible_v<T>) {
      NewBox<ValueHolder<T>>(L, ClassOf<T>(), v);
    } else {
      static_assert(std::is_copy_constructible_v<T>, "push a pointer to a non-copyable bound class");
    }
  }
  static void Push(lua_State* L, T&& v) {
    if constexpr (std::is_move_constructible_v<T>) {
      NewBox<ValueHolder<T>>(L, ClassOf<T>(), std::move(v));
    }
  }
  static T& Get(lua_State* L, int idx, const Site& site) { return *GetObject<T>(L, idx, site, false); }
};

template <class T>
inline constexpr bool kIsBound = requires {
  Stack<T>::kBound;
};

template <class T>
struct Stack<T*, void> {
  static void Push(lua_State* L, T* p) {
    if (!p) {
      lua_pushnil(L);
    } else {
      PointerPolicy<std::remove_cv_t<T>>::Push(L, const_cast<std::remove_cv_t<T>*>(p));
    }
  }
  static T* Get(lua_State* L, int idx, const Site& site) { return GetObject<T>(L, idx, site, true); }
};

template <class T>
struct Stack<std::shared_ptr<T>, void> {
  static void Push(lua_State* L, const std::shared_ptr<T>& p) {
    if (!p) {
      lua_pushnil(L);
      return;
    }
    detail::PushCached<SharedHolder<T>>(L, ClassOf<T>(), static_cast<void*>(p.get()), true, p);
  }
  // A shared object of a derived class converts too: the result shares its owner.
  static std::shared_ptr<T> Get(lua_State* L, int idx, const Site& site) {
    if (lua_isnoneornil(L, idx)) return nullptr;
    Box* box = ToBox(L, idx);
    if (box) {
      if (std::shared_ptr<void> owner = box->holder->shared()) {
        if (void* p = CastBox(box, ClassOf<T>())) return std::shared_ptr<T>(std::move(owner), static_cast<T*>(p));
      }
    }
    ThrowType(L, idx, site, ("shared " + ClassOf<T>().name).c_str());
  }
};

template <>
struct Stack<bool> {
  static void Push(lua_State* L, bool v) { lua_pushboolean(L, v); }
  static bool Get(lua_State* L, int idx, const Site& site) {
    int t = lua_type(L, idx);
    if (t == LUA_TBOOLEAN) return lua_toboolean(L, idx) != 0;
    if (t == LUA_TNIL || t == LUA_TNONE) return false;
    ThrowType(L, idx, site, "boolean");
  }
};

namespace detail {
// The text of a number in an error ("nan", "inf", "2147483648").
inline std::string NumberText(lua_Number n) {
  if (std::isnan(n)) return "nan";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, n);
  return std::string(buf, r.ptr);
}
}  // namespace detail

// Numbers for integer parameters must be finite and within the type's range: NaN, the infinities
// and values past the range are refused (the cast would be undefined), never wrapped or clamped.
template <class T>
struct Stack<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static void Push(lua_State* L, T v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
  static T Get(lua_State* L, int idx, const Site& site) {
    if (lua_type(L, idx) != LUA_TNUMBER) ThrowType(L, idx, site, "number");
    const lua_Number raw = lua_tonumber(L, idx);
    lua_Number n = std::trunc(raw);
    // Whole range of the target type; 64-bit limits are approximated by doubles.
    if (!(n >= static_cast<lua_Number>(std::numeric_limits<T>::min()) &&
          n <= static_cast<lua_Number>(std::numeric_limits<T>::max()))) {
      throw Error(site.Prefix() + "expected an integer from " + std::to_string(std::numeric_limits<T>::min()) + " to " +
                  std::to_string(std::numeric_limits<T>::max()) + ", got " + detail::NumberText(raw));
    }
    if constexpr (sizeof(T) == 8) {
      if (n >= 9223372036854775807.0 && std::is_signed_v<T>) return std::numeric_limits<T>::max();
      if (n >= 18446744073709551615.0 && !std::is_signed_v<T>) return std::numeric_limits<T>::max();
    }
    return static_cast<T>(n);
  }
};

// Numbers for float parameters must be finite (and, for 32-bit floats, within their range): a NaN
// or an infinity from a script would reach comparisons, sizes and casts as if it were a value.
template <class T>
struct Stack<T, std::enable_if_t<std::is_floating_point_v<T>>> {
  static void Push(lua_State* L, T v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
  static T Get(lua_State* L, int idx, const Site& site) {
    if (lua_type(L, idx) != LUA_TNUMBER) ThrowType(L, idx, site, "number");
    const lua_Number n = lua_tonumber(L, idx);
    if (!std::isfinite(n) || std::fabs(n) > static_cast<lua_Number>(std::numeric_limits<T>::max())) {
      throw Error(site.Prefix() + "expected a finite number" +
                  (sizeof(T) < sizeof(lua_Number) ? " within the range of a 32-bit float" : "") + ", got " +
                  detail::NumberText(n));
    }
    return static_cast<T>(n);
  }
};

namespace detail {
// The values of an enumeration bound with Binder::Enum; empty for one that is not bound.
struct EnumValues {
  std::string name;
  std::vector<long long> values;
};
template <class E>
EnumValues& EnumValuesOf() {
  static EnumValues v;
  return v;
}
}  // namespace detail

// A number for an enumeration bound with Binder::Enum must be one of its values: the code behind
// may index a table or switch on it.
template <class T>
struct Stack<T, std::enable_if_t<std::is_enum_v<T>>> {
  using U = std::underlying_type_t<T>;
  static void Push(lua_State* L, T v) { lua_pushnumber(L, static_cast<lua_Number>(static_cast<U>(v))); }
  static T Get(lua_State* L, int idx, const Site& site) {
    const U v = Stack<U>::Get(L, idx, site);
    const detail::EnumValues& known = detail::EnumValuesOf<T>();
    if (!known.values.empty() &&
        std::find(known.values.begin(), known.values.end(), static_cast<long long>(v)) == known.values.end()) {
      throw Error(site.Prefix() + "expected a value of " + known.name + ", got " + std::to_string(v));
    }
    return static_cast<T>(v);
  }
};

template <>
struct Stack<std::string> {
  static void Push(lua_State* L, const std::string& v) { lua_pushlstring(L, v.data(), v.size()); }
  static std::string Get(lua_State* L, int idx, const Site& site) {
    int t = lua_type(L, idx);
    if (t != LUA_TSTRING && t != LUA_TNUMBER) ThrowType(L, idx, site, "string");
    size_t n = 0;
    const char* s = lua_tolstring(L, idx, &n);
    return std::string(s, n);
  }
};

template <>
struct Stack<std::string_view> {
  static void Push(lua_State* L, std::string_view v) { lua_pushlstring(L, v.data(), v.size()); }
  // The view lives as long as the value stays on the stack (arguments do).
  static std::string_view Get(lua_State* L, int idx, const Site& site) {
    if (lua_type(L, idx) != LUA_TSTRING) ThrowType(L, idx, site, "string");
    size_t n = 0;
    const char* s = lua_tolstring(L, idx, &n);
    return std::string_view(s, n);
  }
};

template <>
struct Stack<const char*> {
  static void Push(lua_State* L, const char* v) {
    if (v) {
      lua_pushstring(L, v);
    } else {
      lua_pushnil(L);
    }
  }
  static const char* Get(lua_State* L, int idx, const Site& site) {
    if (lua_isnoneornil(L, idx)) return nullptr;
    if (lua_type(L, idx) != LUA_TSTRING) ThrowType(L, idx, site, "string");
    return lua_tostring(L, idx);
  }
};

template <>
struct Stack<std::nullptr_t> {
  static void Push(lua_State* L, std::nullptr_t) { lua_pushnil(L); }
  static std::nullptr_t Get(lua_State*, int, const Site&) { return nullptr; }
};

template <>
struct Stack<Ref> {
  static void Push(lua_State* L, const Ref& r) { r.Push(L); }
  static Ref Get(lua_State* L, int idx, const Site&) { return Ref(L, idx); }
};

template <>
struct Stack<LuaFunction> {
  static void Push(lua_State* L, const LuaFunction& r) { r.Push(L); }
  static LuaFunction Get(lua_State* L, int idx, const Site& site) {
    if (lua_isnoneornil(L, idx)) return LuaFunction();
    if (lua_type(L, idx) != LUA_TFUNCTION) ThrowType(L, idx, site, "function");
    return LuaFunction(L, idx);
  }
};

template <>
struct Stack<LuaTable> {
  static void Push(lua_State* L, const LuaTable& r) { r.Push(L); }
  static LuaTable Get(lua_State* L, int idx, const Site& site) {
    if (lua_isnoneornil(L, idx)) return LuaTable();
    if (lua_type(L, idx) != LUA_TTABLE) ThrowType(L, idx, site, "table");
    return LuaTable(L, idx);
  }
};

template <class T>
struct Stack<std::optional<T>, void> {
  static void Push(lua_State* L, const std::optional<T>& v) {
    if (v) {
      Stack<T>::Push(L, *v);
    } else {
      lua_pushnil(L);
    }
  }
  static std::optional<T> Get(lua_State* L, int idx, const Site& site) {
    if (lua_isnoneornil(L, idx)) return std::nullopt;
    return Stack<T>::Get(L, idx, site);
  }
};

namespace detail {
template <class T>
decltype(auto) GetElement(lua_State* L, int idx, const Site& site) {
  if constexpr (kIsBound<T>) {
    return T(Stack<T>::Get(L, idx, site));
  } else {
    return Stack<T>::Get(L, idx, site);
  }
}
}  // namespace detail

template <class T, class A>
struct Stack<std::vector<T, A>, void> {
  static void Push(lua_State* L, const std::vector<T, A>& v) {
    lua_createtable(L, static_cast<int>(v.size()), 0);
    int i = 1;
    for (const auto& e : v) {
      Stack<T>::Push(L, e);
      lua_rawseti(L, -2, i++);
    }
  }
  static std::vector<T, A> Get(lua_State* L, int idx, const Site& site) {
    std::vector<T, A> out;
    if (lua_isnoneornil(L, idx)) return out;
    if (lua_type(L, idx) != LUA_TTABLE) ThrowType(L, idx, site, "table");
    int n = static_cast<int>(lua_objlen(L, idx));
    out.reserve(n);
    for (int i = 1; i <= n; ++i) {
      lua_rawgeti(L, idx, i);
      out.push_back(detail::GetElement<T>(L, lua_gettop(L), site));
      lua_pop(L, 1);
    }
    return out;
  }
};

template <class M>
struct MapStack {
  using K = typename M::key_type;
  using V = typename M::mapped_type;
  static void Push(lua_State* L, const M& m) {
    lua_createtable(L, 0, static_cast<int>(m.size()));
    for (const auto& [k, v] : m) {
      Stack<K>::Push(L, k);
      Stack<V>::Push(L, v);
      lua_rawset(L, -3);
    }
  }
  static M Get(lua_State* L, int idx, const Site& site) {
    M out;
    if (lua_isnoneornil(L, idx)) return out;
    if (lua_type(L, idx) != LUA_TTABLE) ThrowType(L, idx, site, "table");
    if (idx < 0) idx = lua_gettop(L) + idx + 1;
    lua_pushnil(L);
    while (lua_next(L, idx)) {
      // Keys are copied before conversion so that lua_tolstring cannot disturb lua_next.
      lua_pushvalue(L, -2);
      K k = detail::GetElement<K>(L, lua_gettop(L), site);
      V v = detail::GetElement<V>(L, lua_gettop(L) - 1, site);
      out.emplace(std::move(k), std::move(v));
      lua_pop(L, 2);
    }
    return out;
  }
};
template <class K, class V, class C, class A>
struct Stack<std::map<K, V, C, A>, void> : MapStack<std::map<K, V, C, A>> {};
template <class K, class V, class H, class E, class A>
struct Stack<std::unordered_map<K, V, H, E, A>, void> : MapStack<std::unordered_map<K, V, H, E, A>> {};

// A variant takes the first alternative that fits the Lua type of the value.
template <class... T>
struct Stack<std::variant<T...>, void> {
  using Var = std::variant<T...>;
  static void Push(lua_State* L, const Var& v) {
    std::visit([L](const auto& x) { Stack<std::decay_t<decltype(x)>>::Push(L, x); }, v);
  }
  template <class X>
  static bool Fits(lua_State* L, int idx) {
    int t = lua_type(L, idx);
    if constexpr (std::is_same_v<X, std::nullptr_t> || std::is_same_v<X, std::monostate>) {
      return t == LUA_TNIL || t == LUA_TNONE;
    } else if constexpr (std::is_same_v<X, bool>) {
      return t == LUA_TBOOLEAN;
    } else if constexpr (std::is_arithmetic_v<X>) {
      return t == LUA_TNUMBER;
    } else if constexpr (std::is_same_v<X, std::string>) {
      return t == LUA_TSTRING;
    } else if constexpr (std::is_same_v<X, LuaFunction>) {
      return t == LUA_TFUNCTION;
    } else if constexpr (std::is_same_v<X, LuaTable>) {
      return t == LUA_TTABLE;
    } else {
      return true;
    }
  }
  static Var Get(lua_State* L, int idx, const Site& site) {
    std::optional<Var> out;
    // The first alternative that fits takes the value.
    const bool found =
        ((Fits<T>(L, idx) && (out.emplace(std::in_place_type<T>, Stack<T>::Get(L, idx, site)), true)) || ...);
    if (!found) ThrowType(L, idx, site, "a value of another type");
    return std::move(*out);
  }
};
template <>
struct Stack<std::monostate> {
  static void Push(lua_State* L, std::monostate) { lua_pushnil(L); }
  static std::monostate Get(lua_State*, int, const Site&) { return {}; }
};

// std::function: Lua functions convert into callbacks holding a registry reference; C++
// callables push as native functions.
template <class R, class... A>
struct Stack<std::function<R(A...)>, void> {
  using F = std::function<R(A...)>;
  static void Push(lua_State* L, const F& f);  // defined in Function.h
  static F Get(lua_State* L, int idx, const Site& site) {
    if (lua_isnoneornil(L, idx)) return F();
    if (lua_type(L, idx) != LUA_TFUNCTION) ThrowType(L, idx, site, "function");
    LuaFunction fn(L, idx);
    // The call runs on a copy: a script that replaces the field holding this callback from
    // inside it destroys the closure, never the reference the running call uses.
    return [fn](A... args) -> R {
      const LuaFunction keep = fn;
      return keep.template Call<R>(args...);
    };
  }
};

// Pushes a value handed to a script callback. Objects that track their own lifetime (engine
// objects) go as themselves; copyable records by copy, so a script may keep them; anything else
// (not copyable, or of a derived class a copy would cut) is lent for the call only.
template <class A>
void PushArg(lua_State* L, A&& a) {
  using D = std::decay_t<A>;
  if constexpr (kIsBound<D>) {
    D* p = const_cast<D*>(&a);
    if constexpr (PointerPolicy<D>::kTracked) {
      Stack<D*>::Push(L, p);
    } else if constexpr (std::is_copy_constructible_v<D>) {
      if constexpr (std::is_polymorphic_v<D>) {
        if (typeid(a) != typeid(D)) {
          PushBorrowed(L, ClassOf<D>(), p);
          return;
        }
      }
      Stack<D>::Push(L, a);
    } else {
      PushBorrowed(L, ClassOf<D>(), p);
    }
  } else if constexpr (std::is_array_v<std::remove_reference_t<A>>) {
    Stack<const char*>::Push(L, a);
  } else {
    Stack<D>::Push(L, std::forward<A>(a));
  }
}

template <class V>
V LuaTable::Get(const char* key) const {
  lua_State* L = state();
  if (!L) return V{};
  StackGuard g(L);
  Push(L);
  lua_getfield(L, -1, key);
  return Stack<V>::Get(L, -1, Site{"", key, 0});
}

template <class V>
void LuaTable::Set(const char* key, const V& value) const {
  lua_State* L = state();
  if (!L) return;
  StackGuard g(L);
  Push(L);
  Stack<V>::Push(L, value);
  lua_setfield(L, -2, key);
}

}  // namespace emberlyn::lua
