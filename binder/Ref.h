#pragma once
// References from C++ to Lua values (held in the registry) and calls into Lua functions.
#include "binder/Core.h"

namespace emberlyn::lua {

template <class T, class Enable = void>
struct Stack;
template <class A>
void PushArg(lua_State* L, A&& a);

// Message handler for protected calls: the error text followed by the Lua traceback.
inline int Traceback(lua_State* L) {
  const char* msg = lua_tostring(L, 1);
  std::string text;
  if (msg) {
    text = msg;
  } else if (luaL_callmeta(L, 1, "__tostring") && lua_isstring(L, -1)) {
    text = lua_tostring(L, -1);
    lua_pop(L, 1);
  } else {
    text = std::string("(error object is a ") + luaL_typename(L, 1) + " value)";
  }
  luaL_traceback(L, L, text.c_str(), 1);
  return 1;
}

// Pushes the message handler (made once per state; a fresh C function otherwise).
inline void PushTraceback(lua_State* L, const StateLife* life) {
  if (life && life->tracebackRef != LUA_NOREF) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, life->tracebackRef);
  } else {
    lua_pushcfunction(L, &Traceback);
  }
}

// Keeps the stack top of a thread as it was when built.
struct StackGuard {
  explicit StackGuard(lua_State* L) : L(L), top(lua_gettop(L)) {}
  ~StackGuard() { lua_settop(L, top); }
  lua_State* L;
  int top;
};

// A registry reference to one Lua value. Copies share the reference; the last copy releases
// it, unless the state has closed already, in which case there is nothing left to release.
class Ref {
 public:
  Ref() = default;
  Ref(lua_State* L, int idx) {
    if (lua_isnoneornil(L, idx)) return;
    StateLifePtr life = GetLifePtr(L);
    if (!life) throw Error("value from a state the binder did not open");
    auto inner = std::make_shared<Inner>();
    inner->id = lua_topointer(L, idx);
    lua_pushvalue(L, idx);
    inner->ref = luaL_ref(L, LUA_REGISTRYINDEX);
    inner->life = std::move(life);
    inner->life->liveRefs++;
    inner_ = std::move(inner);
  }

  // True while it refers to a value and its state is open.
  bool valid() const { return inner_ && inner_->life->alive; }
  explicit operator bool() const { return valid(); }
  // The state's main thread, or null.
  lua_State* state() const { return valid() ? inner_->life->L : nullptr; }
  StateLife* life() const { return inner_ ? inner_->life.get() : nullptr; }
  // Address of the Lua object, stable while it lives: two refs to the same function match.
  const void* identity() const { return inner_ ? inner_->id : nullptr; }
  bool SameValue(const Ref& o) const { return identity() == o.identity() && life() == o.life(); }

  // Pushes the value onto L (a thread of the same state); nil when the reference is empty.
  void Push(lua_State* L) const {
    if (valid()) {
      lua_rawgeti(L, LUA_REGISTRYINDEX, inner_->ref);
    } else {
      lua_pushnil(L);
    }
  }
  void Reset() { inner_.reset(); }

 private:
  struct Inner {
    StateLifePtr life;
    int ref = LUA_NOREF;
    const void* id = nullptr;
    ~Inner() {
      if (!life) return;
      life->liveRefs--;
      if (life->alive) luaL_unref(life->L, LUA_REGISTRYINDEX, ref);
    }
  };
  std::shared_ptr<Inner> inner_;
};

class LuaTable : public Ref {
 public:
  using Ref::Ref;
  template <class V>
  V Get(const char* key) const;
  template <class V>
  void Set(const char* key, const V& value) const;
};

// A Lua function held from C++. Calls are protected: an error is reported (text and
// traceback) through the state's error sink and the call yields a default value.
class LuaFunction : public Ref {
 public:
  using Ref::Ref;

  // Calls with the given arguments; false when the state is closed or the call failed.
  template <class... A>
  bool TryCall(A&&... args) const {
    lua_State* L = state();
    if (!L) return false;
    StackGuard g(L);
    return Run(L, 0, std::forward<A>(args)...);
  }

  template <class R = void, class... A>
  R Call(A&&... args) const {
    if constexpr (std::is_void_v<R>) {
      TryCall(std::forward<A>(args)...);
    } else {
      lua_State* L = state();
      if (!L) return R{};
      StackGuard g(L);
      if (!Run(L, 1, std::forward<A>(args)...)) return R{};
      try {
        return Stack<std::decay_t<R>>::Get(L, -1, Site{"", "return value", 0});
      } catch (const Error& e) {
        life()->ReportError(e.what());
        return R{};
      }
    }
  }

 private:
  template <class... A>
  bool Run(lua_State* L, int nres, A&&... args) const {
    if (!lua_checkstack(L, static_cast<int>(sizeof...(A)) + 4)) return false;
    PushTraceback(L, life());
    int handler = lua_gettop(L);
    Push(L);
    BorrowScope loan;  // what the arguments lend reads as gone after the call
    try {
      (PushArg(L, std::forward<A>(args)), ...);
    } catch (const Error& e) {
      life()->ReportError(e.what());
      return false;
    }
    ScriptCall call(life());
    if (lua_pcall(L, static_cast<int>(sizeof...(A)), nres, handler) != 0) {
      const char* msg = lua_tostring(L, -1);
      life()->ReportError(msg ? msg : "error in Lua callback");
      return false;
    }
    return true;
  }
};

}  // namespace emberlyn::lua
