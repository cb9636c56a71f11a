#pragma once
// Native functions for Lua: any C++ callable becomes a Lua C closure whose arguments are
// checked and converted from its signature. Errors (bad arguments, C++ exceptions) become Lua
// errors that name the class, the member and the argument.
#include <array>
#include <cstring>
#include <functional>

#include "binder/Meta.h"
#include "binder/Stack.h"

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

// A parameter that takes a bound object: by reference, by pointer or by copy. An object of
// exactly that class is taken at once (see FastObject); anything else takes the full check
// (base chain, nil, dead objects, the errors).
template <class A>
struct ObjectParam {
  using P = std::remove_cvref_t<A>;
  static constexpr bool kPointer = std::is_pointer_v<P>;
  using D = std::remove_cv_t<std::conditional_t<kPointer, std::remove_pointer_t<P>, P>>;
  static constexpr bool value = [] {
    if constexpr (std::is_class_v<D>) {
      return kIsBound<D>;
    } else {
      return false;
    }
  }();
};

// Upvalue of the class metatable of each object parameter (0 for the others); upvalue 1 is
// the function's own box.
template <class... A>
struct ObjectUpvalues {
  static constexpr int kCount = (0 + ... + (ObjectParam<A>::value ? 1 : 0));
  static constexpr std::array<int, sizeof...(A)> kIndex = [] {
    std::array<int, sizeof...(A)> out{};
    [[maybe_unused]] int next = 2;
    [[maybe_unused]] std::size_t i = 0;
    ((out[i++] = ObjectParam<A>::value ? next++ : 0), ...);
    return out;
  }();
  static void Push([[maybe_unused]] lua_State* L) {
    ((ObjectParam<A>::value ? PushClassMetatable(L, ClassOf<typename ObjectParam<A>::D>()) : void()), ...);
  }
};

// The box an object parameter took last, with the box generation of then: while no box has
// been finalised since, the same userdata is the same live box of the class, checked before.
struct SeenBox {
  void* box = nullptr;
  std::uint64_t generation = 0;
};

// The object at idx when it is a live box of exactly class T (the box seen last, or one whose
// metatable is the one in upvalue mtUp); otherwise the full conversion with its errors.
template <class T>
T* FastObject(lua_State* L, int idx, int mtUp, SeenBox& seen, const Site& site, bool allowNull) {
  void* u = lua_touserdata(L, idx);
  const std::uint64_t generation = boxGeneration.load(std::memory_order_relaxed);
  if (u && u == seen.box && seen.generation == generation) {
    auto* box = static_cast<Box*>(u);
    if (box->object) return static_cast<T*>(box->object);
    if (box->holder) {
      if (void* p = box->holder->get()) return static_cast<T*>(p);
    }
  } else if (u && lua_getmetatable(L, idx)) {
    const bool same = lua_rawequal(L, -1, lua_upvalueindex(mtUp)) != 0;
    lua_settop(L, -2);
    if (same && lua_type(L, idx) == LUA_TUSERDATA) {
      auto* box = static_cast<Box*>(u);
      void* p = box->object;
      if (!p && box->holder) p = box->holder->get();
      if (p) {
        seen = SeenBox{u, generation};
        return static_cast<T*>(p);
      }
    }
  }
  return GetObject<T>(L, idx, site, allowNull);
}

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
  // mtUp: the upvalue holding the class metatable of an object parameter (0: none); seen: the
  // parameter's last box (null for the others).
  static Type Get(lua_State* L, int idx, const Site& site, int mtUp, SeenBox* seen) {
    if constexpr (ObjectParam<A>::value) {
      using O = ObjectParam<A>;
      typename O::D* p = FastObject<typename O::D>(L, idx, mtUp, *seen, site, O::kPointer);
      if constexpr (O::kPointer) {
        return p;
      } else if constexpr (kRefToBound) {
        return std::ref(*p);
      } else {
        return D(*p);
      }
    } else {
      return Get(L, idx, site);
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
int InvokeImpl(lua_State* L, F& f, int first, [[maybe_unused]] int selfCount, [[maybe_unused]] const Site& site,
               [[maybe_unused]] SeenBox* seen, TypeList<A...>, std::index_sequence<I...>) {
  using Up = ObjectUpvalues<A...>;
  // Braced initialisation converts the arguments left to right.
  std::tuple<typename ArgOf<A>::Type...> args{
      ArgOf<A>::Get(L, first + static_cast<int>(I), ArgSite(site, static_cast<int>(I), selfCount), Up::kIndex[I],
                    Up::kIndex[I] ? seen + (Up::kIndex[I] - 2) : nullptr)...};
  if constexpr (std::is_void_v<R>) {
    std::invoke(f, std::move(std::get<I>(args))...);
    return 0;
  } else {
    decltype(auto) r = std::invoke(f, std::move(std::get<I>(args))...);
    return PushResult<decltype(r)>(L, static_cast<decltype(r)&&>(r), selfCount > 0 ? first : 0);
  }
}

template <class F, class R, class... A>
int Invoke(lua_State* L, F& f, int first, int selfCount, const Site& site, SeenBox* seen, TypeList<A...> t) {
  return InvokeImpl<F, R>(L, f, first, selfCount, site, seen, t, std::index_sequence_for<A...>{});
}

template <class... A>
void PushObjectUpvalues(lua_State* L, TypeList<A...>) {
  ObjectUpvalues<A...>::Push(L);
}
template <class... A>
constexpr int ObjectUpvalueCount(TypeList<A...>) {
  return ObjectUpvalues<A...>::kCount;
}

// A native function held in a userdata that is the closure's first upvalue; the closure's C
// function (Trampoline<Impl>) knows its exact type. The class and member names (for error texts)
// are kept in the same userdata, after the function.
struct NativeFn {
  const char* cls = "";
  const char* member = "";
  // Null when the function holds nothing to destroy (its box then needs no finaliser).
  void (*destroy)(NativeFn*) = nullptr;
  Site site() const { return Site{cls, member, 0}; }
};

template <class F>
struct NativeFnImpl final : NativeFn {
  using CS = CallSig<F>;
  explicit NativeFnImpl(F f, int selfCount) : f(std::move(f)), selfCount(selfCount) {}
  int Run(lua_State* L) {
    return Invoke<F, typename CS::Ret>(L, f, 1, selfCount, Site{cls, member, 0}, seen.data(), typename CS::Args{});
  }
  static void PushUpvalues(lua_State* L) { PushObjectUpvalues(L, typename CS::Args{}); }
  static constexpr int kUpvalues = 1 + ObjectUpvalueCount(typename CS::Args{});
  F f;
  int selfCount;
  std::array<SeenBox, kUpvalues - 1> seen{};
};

// Raw Lua C function with the same error handling.
struct RawFn final : NativeFn {
  explicit RawFn(lua_CFunction f) : f(f) {}
  int Run(lua_State* L) { return f(L); }
  static void PushUpvalues(lua_State*) {}
  static constexpr int kUpvalues = 1;
  lua_CFunction f;
};

inline int GcNativeFn(lua_State* L) {
  auto* fn = static_cast<NativeFn*>(lua_touserdata(L, 1));
  if (fn && lua_getmetatable(L, 1)) {
    lua_pop(L, 1);
    if (fn->destroy) fn->destroy(fn);
    lua_pushnil(L);
    lua_setmetatable(L, 1);  // a second call finds nothing to destroy
  }
  return 0;
}

template <class Impl>
void DestroyNative(NativeFn* fn) {
  static_cast<Impl*>(fn)->~Impl();
}

// The Lua C function of each native function type: a direct call, no virtual dispatch.
template <class Impl>
int Trampoline(lua_State* L) {
  auto* fn = static_cast<Impl*>(lua_touserdata(L, lua_upvalueindex(1)));
  try {
    return fn->Run(L);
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
  lua_createtable(L, 0, 2);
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
  // One allocation for the function and both names: registration makes a couple of thousand.
  const size_t clsLen = cls ? std::strlen(cls) : 0;
  const size_t memberLen = member ? std::strlen(member) : 0;
  void* mem = lua_newuserdata(L, sizeof(Impl) + clsLen + memberLen + 2);
  char* names = static_cast<char*>(mem) + sizeof(Impl);
  auto* fn = new (mem) Impl(std::forward<A>(a)...);
  if (clsLen) std::memcpy(names, cls, clsLen);
  names[clsLen] = '\0';
  fn->cls = names;
  names += clsLen + 1;
  if (memberLen) std::memcpy(names, member, memberLen);
  names[memberLen] = '\0';
  fn->member = names;
  if constexpr (!std::is_trivially_destructible_v<Impl>) {
    fn->destroy = &DestroyNative<Impl>;
    PushFnMetatable(L);
    lua_setmetatable(L, -2);
  }
  luaL_checkstack(L, Impl::kUpvalues + 8, "native function upvalues");
  Impl::PushUpvalues(L);
  lua_pushcclosure(L, &Trampoline<Impl>, Impl::kUpvalues);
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
