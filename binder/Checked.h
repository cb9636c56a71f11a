#pragma once
// Parameters checked beyond their type, refused with a script error naming the class, member and
// argument:
// - Bounded<int, 0, 4096>: a number with a documented cap (a count, size or index). The range
//   shows in the API reference ("integer 0..4096"), so what a script may hand over is written
//   down where the binding is declared.
// - Required<std::shared_ptr<T>> (or Required<T*>): an object that may not be nil.
#include <string>

#include "binder/Api.h"
#include "binder/Stack.h"

namespace emberlyn::lua {

template <class T, long long Lo, long long Hi>
struct Bounded {
  static_assert(Lo <= Hi);
  T value{};
  operator T() const { return value; }
};

template <class T, long long Lo, long long Hi>
struct Stack<Bounded<T, Lo, Hi>, void> {
  static void Push(lua_State* L, const Bounded<T, Lo, Hi>& v) { Stack<T>::Push(L, v.value); }
  static Bounded<T, Lo, Hi> Get(lua_State* L, int idx, const Site& site) {
    const T v = Stack<T>::Get(L, idx, site);
    if (!(v >= static_cast<T>(Lo) && v <= static_cast<T>(Hi))) {
      throw Error(site.Prefix() + "expected " + ApiTypeName<T>() + " from " + std::to_string(Lo) + " to " +
                  std::to_string(Hi) + ", got " + detail::NumberText(static_cast<lua_Number>(v)));
    }
    return {v};
  }
};

template <class T, long long Lo, long long Hi>
inline constexpr bool kCheckedParam<Bounded<T, Lo, Hi>> = true;

template <class T, long long Lo, long long Hi>
struct ApiType<Bounded<T, Lo, Hi>> {
  static std::string Name() { return ApiTypeName<T>() + " " + std::to_string(Lo) + ".." + std::to_string(Hi); }
};

template <class P>
struct Required {
  P value{};
  operator P() const { return value; }
  auto operator->() const { return &*value; }
};

template <class P>
struct Stack<Required<P>, void> {
  static void Push(lua_State* L, const Required<P>& v) { Stack<P>::Push(L, v.value); }
  static Required<P> Get(lua_State* L, int idx, const Site& site) {
    if (lua_isnoneornil(L, idx)) ThrowType(L, idx, site, ApiTypeName<P>().c_str());
    return {Stack<P>::Get(L, idx, site)};
  }
};

template <class P>
struct ApiType<Required<P>> {
  static std::string Name() { return ApiTypeName<P>(); }
};

}  // namespace emberlyn::lua
