#pragma once
// Core of the typed binder: class records, boxed objects in userdata, the per-state life record.
#include <lua.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

namespace emberlyn::lua {

// Raised by conversions and argument checks; the trampoline turns it into a Lua error.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Shared by a state and every reference or callback made from it, so that a callback that
// outlives the state turns inert instead of touching a closed interpreter.
struct StateLife {
  lua_State* L = nullptr;  // main thread
  bool alive = true;
  int liveRefs = 0;                                   // registry references held from C++ (for tests and leak checks)
  int tracebackRef = LUA_NOREF;                       // the message handler of protected calls, made once
  std::function<void(const std::string&)> errorSink;  // where script errors go
  std::vector<std::function<void()>> onClose;         // run before the state closes
  // Calls from the host into the state now running (nested ones count once) and the serial of the
  // outermost one, by which the script time limit tells one call from the next.
  int callDepth = 0;
  uint64_t callSerial = 0;

  void ReportError(const std::string& text) const {
    if (errorSink) {
      errorSink(text);
    } else {
      std::fprintf(stderr, "%s\n", text.c_str());
    }
  }
};
using StateLifePtr = std::shared_ptr<StateLife>;

// Marks a call from the host into the state (protected calls, routine resumes) for its lifetime.
class ScriptCall {
 public:
  // The state (which holds the record) outlives every call into it.
  explicit ScriptCall(StateLife* life) : life_(life) {
    if (life_ && life_->callDepth++ == 0) ++life_->callSerial;
  }
  ~ScriptCall() {
    if (life_) --life_->callDepth;
  }
  ScriptCall(const ScriptCall&) = delete;
  ScriptCall& operator=(const ScriptCall&) = delete;

 private:
  StateLife* life_;
};

namespace detail {
inline char kLifeKey;    // registry: userdata holding the StateLifePtr
inline char kCacheKey;   // registry: weak table pointer -> userdata
inline char kFnMetaKey;  // registry: metatable of native function boxes
}  // namespace detail

// The life record of a state; null for a state the binder did not open.
inline StateLife* GetLife(lua_State* L) {
  lua_pushlightuserdata(L, &detail::kLifeKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  auto* p = static_cast<StateLifePtr*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  return p ? p->get() : nullptr;
}

inline StateLifePtr GetLifePtr(lua_State* L) {
  lua_pushlightuserdata(L, &detail::kLifeKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  auto* p = static_cast<StateLifePtr*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  return p ? *p : nullptr;
}

// One record per bound C++ type, shared by all states; each state keeps its own metatable
// in the registry under the record's address.
struct ClassInfo {
  std::string name;                  // as the scripts see it, e.g. "vorn.Assets"
  const ClassInfo* base = nullptr;   // single base chain
  void* (*toBase)(void*) = nullptr;  // pointer of this type -> pointer of the base type
  bool (*isDone)(void*) = nullptr;   // set for waitable types (requests)
  bool hasGetters = false;           // properties on this class or a base
};

template <class T>
ClassInfo& ClassOf() {
  static ClassInfo info{typeid(T).name()};
  return info;
}

template <class T>
inline constexpr bool kHasClassName = false;

// Holds the object a box refers to. get() returns null once the object is gone.
struct Holder {
  // True for holders whose object lives as long as the box and never moves (the box keeps its
  // address, see Box::object).
  static constexpr bool kStable = false;
  virtual ~Holder() = default;
  virtual void* get() = 0;
  virtual bool owned() const { return false; }
  // The owner of a shared object, for handing it on as a shared pointer of a base class.
  virtual std::shared_ptr<void> shared() const { return nullptr; }
  // Lent for the length of one call: reads as gone once the call returned.
  virtual bool borrowed() const { return false; }
};

// Not owning: objects that outlive the state (singletons, statics) or whose owner says so.
struct RawHolder final : Holder {
  static constexpr bool kStable = true;
  explicit RawHolder(void* p) : p(p) {}
  void* get() override { return p; }
  void* p;
};

// Owned by the script: created by a constructor or pushed by value.
template <class T>
struct ValueHolder final : Holder {
  static constexpr bool kStable = true;
  template <class... A>
  explicit ValueHolder(A&&... a) : value(std::forward<A>(a)...) {}
  void* get() override { return &value; }
  bool owned() const override { return true; }
  T value;
};

template <class T>
struct SharedHolder final : Holder {
  static constexpr bool kStable = true;
  explicit SharedHolder(std::shared_ptr<T> p) : p(std::move(p)) {}
  void* get() override { return p.get(); }
  bool owned() const override { return true; }
  std::shared_ptr<void> shared() const override { return p; }
  std::shared_ptr<T> p;
};

// An object lent to a script callback for the length of the call (the caller's own object, on
// its stack or in its frame). The flag is cleared when the call returns.
struct BorrowedHolder final : Holder {
  BorrowedHolder(void* p, std::shared_ptr<bool> live) : p(p), live(std::move(live)) {}
  void* get() override { return *live ? p : nullptr; }
  bool borrowed() const override { return true; }
  void* p;
  std::shared_ptr<bool> live;
};

struct Box;
// A part of another boxed object (a member, or what its getter returned by reference). The box
// keeps its parent's userdata alive (as its environment), and reads as gone with the parent.
struct PartHolder final : Holder {
  PartHolder(Box* parent, void* p) : parent(parent), p(p) {}
  void* get() override;
  bool borrowed() const override;
  Box* parent;
  void* p;
};

// Weak: for objects that another owner may destroy at any time (scene objects). H is a handle
// type with explicit operator bool and get().
template <class T, class H>
struct HandleHolder final : Holder {
  explicit HandleHolder(H h) : h(std::move(h)) {}
  void* get() override { return h ? static_cast<void*>(h.get()) : nullptr; }
  H h;
};

// Userdata layout: the box header followed by the holder.
struct Box {
  const ClassInfo* cls;
  Holder* holder;  // null once the box was finalised
  void* object;    // the object, when its holder is stable; null: ask the holder
};

inline void* PartHolder::get() { return parent->holder && parent->holder->get() ? p : nullptr; }
inline bool PartHolder::borrowed() const { return parent->holder && parent->holder->borrowed(); }

namespace detail {
// Bumped whenever a box is finalised (its memory may be reused after that). A box remembered
// by a native function (SeenBox) is the same live box while the count is unchanged.
inline std::atomic<std::uint64_t> boxGeneration{1};
}  // namespace detail

template <class H>
inline constexpr std::size_t kHolderOffset = (sizeof(Box) + alignof(H) - 1) / alignof(H) * alignof(H);

// Pushes the metatable of a class (creating an empty placeholder when it is not bound yet).
inline void PushClassMetatable(lua_State* L, const ClassInfo& cls);

// Makes a new userdata box of class cls holding an H built from args; leaves it on the stack.
template <class H, class... A>
Box* NewBox(lua_State* L, const ClassInfo& cls, A&&... args) {
  void* mem = lua_newuserdata(L, kHolderOffset<H> + sizeof(H));
  auto* box = static_cast<Box*>(mem);
  box->cls = &cls;
  box->holder = nullptr;
  box->object = nullptr;
  H* h = new (static_cast<char*>(mem) + kHolderOffset<H>) H(std::forward<A>(args)...);
  box->holder = h;
  if constexpr (H::kStable) box->object = h->get();
  PushClassMetatable(L, cls);
  lua_setmetatable(L, -2);
  return box;
}

// The box at idx, or null when the value is not a bound object.
inline Box* ToBox(lua_State* L, int idx) {
  if (lua_type(L, idx) != LUA_TUSERDATA) return nullptr;
  if (!lua_getmetatable(L, idx)) return nullptr;
  // Class metatables hold their ClassInfo at [1]; the box names the same class.
  lua_rawgeti(L, -1, 1);
  const void* tag = lua_islightuserdata(L, -1) ? lua_touserdata(L, -1) : nullptr;
  lua_settop(L, -3);
  if (!tag) return nullptr;
  auto* box = static_cast<Box*>(lua_touserdata(L, idx));
  return box->cls == tag && box->holder ? box : nullptr;
}

namespace detail {
// The flag of the script call whose arguments are being pushed (see BorrowScope).
inline thread_local std::shared_ptr<bool>* currentLoan = nullptr;
}  // namespace detail

// Open while a call into a script runs: objects lent to it with PushBorrowed read as gone once
// the scope ends, so a script that keeps them gets a clear error instead of a dead object.
class BorrowScope {
 public:
  BorrowScope() : prev_(detail::currentLoan) { detail::currentLoan = &live_; }
  ~BorrowScope() {
    if (live_) *live_ = false;
    detail::currentLoan = prev_;
  }
  BorrowScope(const BorrowScope&) = delete;
  BorrowScope& operator=(const BorrowScope&) = delete;

 private:
  std::shared_ptr<bool> live_;
  std::shared_ptr<bool>* prev_;
};

// Lends an object to the call of the innermost BorrowScope.
inline void PushBorrowed(lua_State* L, const ClassInfo& cls, void* p) {
  std::shared_ptr<bool>* loan = detail::currentLoan;
  if (!loan) throw Error("cannot lend " + cls.name + " outside a call into a script");
  if (!*loan) *loan = std::make_shared<bool>(true);
  NewBox<BorrowedHolder>(L, cls, p, *loan);
}

// Converts the object of a box to a pointer of class want; null when it is not one.
inline void* CastBox(Box* box, const ClassInfo& want, bool* dead = nullptr) {
  void* p = box->holder->get();
  if (!p) {
    if (dead) *dead = true;
    return nullptr;
  }
  for (const ClassInfo* c = box->cls; c; c = c->base) {
    if (c == &want) return p;
    if (!c->toBase) break;
    p = c->toBase(p);
  }
  return nullptr;
}

inline bool IsA(const ClassInfo* c, const ClassInfo& want) {
  for (; c; c = c->base) {
    if (c == &want) return true;
  }
  return false;
}

inline const char* TypeNameAt(lua_State* L, int idx) {
  if (Box* b = ToBox(L, idx)) return b->cls->name.c_str();
  int t = lua_type(L, idx);
  return t == LUA_TNONE ? "nil" : lua_typename(L, t);
}

// Where a conversion happens, for error texts: "Class.member: argument 2 ...".
struct Site {
  const char* cls = "";
  const char* member = "";
  int arg = 0;  // 0: the value itself (property, return); -1: self
  std::string Prefix() const {
    std::string s;
    if (cls && *cls) {
      s += cls;
      s += '.';
    }
    s += member ? member : "";
    s += ": ";
    if (arg > 0) {
      s += "argument " + std::to_string(arg) + " ";
    } else if (arg < 0) {
      s += "self ";
    }
    return s;
  }
};

[[noreturn]] inline void ThrowType(lua_State* L, int idx, const Site& site, const char* expected) {
  throw Error(site.Prefix() + "expected " + expected + ", got " + TypeNameAt(L, idx));
}

}  // namespace emberlyn::lua
