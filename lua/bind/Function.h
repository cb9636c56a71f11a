#pragma once
// Native functions for Lua: any C++ callable becomes a Lua C closure whose arguments are
// checked and converted from its signature. Errors (bad arguments, C++ exceptions) become Lua
// errors that name the class, the member and the argument.
#include <functional>

#include "lua/bind/Stack.h"

namespace emberlyn::lua {

// Trailing arguments taken as they are (for "params" style functions).
struct Rest {
  lua_State* L = nullptr;
  int first = 0;
  int count = 0;
  int index(int i) const { return first + i; }
};
template <>
struct Stack<Rest> {
  static Rest Get(lua_State* L, int idx, const Site&) {
    int top = lua_gettop(L);
    return Rest{L, idx, top >= idx ? top - idx + 1 : 0};
  }
};

namespace detail {

template <class... A>
struct TypeList {};

// Signature of a callable: result and parameter list (member function pointers take the
// object as their first parameter).
template <class F>
struct Sig : Sig<decltype(&std::decay_t<F>::operator())> {
  static constexpr bool kLambda = true;
};
template <class R, class... A>
struct Sig<R (*)(A...)> {
  using Ret = R;
  using Args = TypeList<A...>;
  static constexpr bool kLambda = false;
};
template <class R, class... A>
struct Sig<R (*)(A...) noexcept> : Sig<R (*)(A...)> {};
template <class R, class... A>
struct Sig<R(A...)> : Sig<R (*)(A...)> {};
template <class R, class C, class... A>
struct Sig<R (C::*)(A...)> {
  using Ret = R;
  using Args = TypeList<C&, A...>;
  using Lambda = TypeList<A...>;
  static constexpr bool kLambda = false;
};
template <class R, class C, class... A>
struct Sig<R (C::*)(A...) const> {
  using Ret = R;
  using Args = TypeList<const C&, A...>;
  using Lambda = TypeList<A...>;
  static constexpr bool kLambda = false;
};
template <class R, class C, class... A>
struct Sig<R (C::*)(A...) noexcept> : Sig<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct Sig<R (C::*)(A...) const noexcept> : Sig<R (C::*)(A...) const> {};

template <class F, class = void>
struct CallSig {
  using S = Sig<std::decay_t<F>>;
  using Ret = typename S::Ret;
  using Args = typename S::Args;
};
// Lambdas and function objects: the parameters of operator(), without the closure object.
template <class F>
struct CallSig<F, std::void_t<decltype(&std::decay_t<F>::operator())>> {
  using S = Sig<decltype(&std::decay_t<F>::operator())>;
  using Ret = typename S::Ret;
  using Args = typename S::Lambda;
};

// What an argument is held as between conversion and the call.
template <class A>
struct ArgOf {
  using D = std::remove_cvref_t<A>;
  static constexpr bool kRefToBound = kIsBound<D> && std::is_reference_v<A>;
  using Type = std::conditional_t<kRefToBound, std::reference_wrapper<D>, D>;
  static Type Get(lua_State* L, int idx, const Site& site) {
    if constexpr (kRefToBound) {
      return std::ref(Stack<D>::Get(L, idx, site));
    } else if constexpr (kIsBound<D>) {
      return D(Stack<D>::Get(L, idx, site));
    } else {
      return Stack<D>::Get(L, idx, site);
    }
  }
};

template <class T>
struct IsTuple : std::false_type {};
template <class... T>
struct IsTuple<std::tuple<T...>> : std::true_type {};
template <class A, class B>
struct IsTuple<std::pair<A, B>> : std::true_type {};

// Pushes a result; returns the number of values pushed. Objects returned by reference are
// pushed as references to the C++ object, values by copy.
// A reference returned by an instance function (parentIdx: the object's stack index) is taken as
// a part of that object: its box keeps the object alive and dies with it.
template <class R>
int PushResult(lua_State* L, R&& r, int parentIdx = 0) {
  using D = std::remove_cvref_t<R>;
  if constexpr (IsTuple<D>::value) {
    return std::apply(
        [L, parentIdx](auto&&... x) { return (0 + ... + PushResult(L, std::forward<decltype(x)>(x), parentIdx)); },
        std::forward<R>(r));
  } else if constexpr (kIsBound<D> && std::is_lvalue_reference_v<R>) {
    D* p = const_cast<D*>(&r);
    if constexpr (!PointerPolicy<D>::kTracked) {
      if (parentIdx > 0 && ToBox(L, parentIdx)) {
        PushPart(L, ClassOf<D>(), p, parentIdx);
        return 1;
      }
    }
    Stack<D*>::Push(L, p);
    return 1;
  } else {
    Stack<D>::Push(L, std::forward<R>(r));
    return 1;
  }
}

inline Site ArgSite(const Site& base, int i, int selfCount) {
  Site s = base;
  s.arg = i < selfCount ? -1 : i - selfCount + 1;
  return s;
}

template <class F, class R, class... A, size_t... I>
int InvokeImpl(lua_State* L, F& f, int first, [[maybe_unused]] int selfCount, [[maybe_unused]] const Site& site, TypeList<A...>,
               std::index_sequence<I...>) {
  // Braced initialisation converts the arguments left to right.
  std::tuple<typename ArgOf<A>::Type...> args{
      ArgOf<A>::Get(L, first + static_cast<int>(I), ArgSite(site, static_cast<int>(I), selfCount))...};
  if constexpr (std::is_void_v<R>) {
    std::invoke(f, std::move(std::get<I>(args))...);
    return 0;
  } else {
    decltype(auto) r = std::invoke(f, std::move(std::get<I>(args))...);
    return PushResult<decltype(r)>(L, static_cast<decltype(r)&&>(r), selfCount > 0 ? first : 0);
  }
}

template <class F, class R, class... A>
int Invoke(lua_State* L, F& f, int first, int selfCount, const Site& site, TypeList<A...> t) {
  return InvokeImpl<F, R>(L, f, first, selfCount, site, t, std::index_sequence_for<A...>{});
}

// A native function held in a userdata that is the closure's only upvalue.
struct NativeFn {
  virtual ~NativeFn() = default;
  virtual int Call(lua_State* L) = 0;
  std::string cls, member;
  Site site() const { return Site{cls.c_str(), member.c_str(), 0}; }
};

template <class F>
struct NativeFnImpl final : NativeFn {
  explicit NativeFnImpl(F f, int selfCount) : f(std::move(f)), selfCount(selfCount) {}
  int Call(lua_State* L) override {
    using CS = CallSig<F>;
    return Invoke<F, typename CS::Ret>(L, f, 1, selfCount, Site{cls.c_str(), member.c_str(), 0}, typename CS::Args{});
  }
  F f;
  int selfCount;
};

// Raw Lua C function with the same error handling.
struct RawFn final : NativeFn {
  explicit RawFn(lua_CFunction f) : f(f) {}
  int Call(lua_State* L) override { return f(L); }
  lua_CFunction f;
};

inline int GcNativeFn(lua_State* L) {
  auto* fn = static_cast<NativeFn*>(lua_touserdata(L, 1));
  if (fn && lua_getmetatable(L, 1)) {
    lua_pop(L, 1);
    fn->~NativeFn();
    lua_pushnil(L);
    lua_setmetatable(L, 1);  // a second call finds nothing to destroy
  }
  return 0;
}

inline int Trampoline(lua_State* L) {
  auto* fn = static_cast<NativeFn*>(lua_touserdata(L, lua_upvalueindex(1)));
  try {
    return fn->Call(L);
  } catch (const std::exception& e) {
    // Foreign (Lua) errors are not std::exception and keep unwinding untouched.
    lua_pushstring(L, e.what());
  }
  return lua_error(L);
}

inline void PushFnMetatable(lua_State* L) {
  lua_pushlightuserdata(L, &kFnMetaKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (lua_istable(L, -1)) return;
  lua_pop(L, 1);
  lua_createtable(L, 0, 1);
  lua_pushcfunction(L, &GcNativeFn);
  lua_setfield(L, -2, "__gc");
  lua_pushliteral(L, "protected");
  lua_setfield(L, -2, "__metatable");
  lua_pushlightuserdata(L, &kFnMetaKey);
  lua_pushvalue(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

template <class Impl, class... A>
void PushNativeImpl(lua_State* L, const char* cls, const char* member, A&&... a) {
  void* mem = lua_newuserdata(L, sizeof(Impl));
  auto* fn = new (mem) Impl(std::forward<A>(a)...);
  fn->cls = cls ? cls : "";
  fn->member = member ? member : "";
  PushFnMetatable(L);
  lua_setmetatable(L, -2);
  lua_pushcclosure(L, &Trampoline, 1);
}

}  // namespace detail

// Pushes a C++ callable as a Lua function. selfCount 1: the first parameter is the object
// (errors call it "self" and count the others from 1).
template <class F>
void PushFunction(lua_State* L, F&& f, const char* cls = "", const char* member = "", int selfCount = 0) {
  using Fn = std::decay_t<F>;
  detail::PushNativeImpl<detail::NativeFnImpl<Fn>>(L, cls, member, std::forward<F>(f), selfCount);
}

inline void PushRawFunction(lua_State* L, lua_CFunction f, const char* cls = "", const char* member = "") {
  detail::PushNativeImpl<detail::RawFn>(L, cls, member, f);
}

template <class R, class... A>
void Stack<std::function<R(A...)>, void>::Push(lua_State* L, const F& f) {
  if (!f) {
    lua_pushnil(L);
    return;
  }
  PushFunction(L, f, "", "callback");
}

}  // namespace emberlyn::lua
