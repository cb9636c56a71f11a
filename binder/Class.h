#pragma once
// Class declarations: the class tables of bound classes and ClassBuilder<T>.
#include <cstring>

#include "binder/Api.h"
#include "binder/Function.h"

namespace emberlyn::lua {

namespace detail {

// Class.key for static properties (the table holds the functions and constants itself).
inline int StaticIndex(lua_State* L) {
  lua_pushvalue(L, 2);
  lua_gettable(L, lua_upvalueindex(1));
  if (lua_isfunction(L, -1)) {
    lua_call(L, 0, 1);
    return 1;
  }
  lua_pushnil(L);
  return 1;
}

inline int StaticNewIndex(lua_State* L) {
  lua_pushvalue(L, 2);
  lua_gettable(L, lua_upvalueindex(1));
  if (lua_isfunction(L, -1)) {
    lua_pushvalue(L, 3);
    lua_call(L, 1, 0);
    return 0;
  }
  const char* name = lua_tostring(L, lua_upvalueindex(2));
  const char* key = lua_isstring(L, 2) ? lua_tostring(L, 2) : luaL_typename(L, 2);
  return luaL_error(L, "%s.%s cannot be set (no such writable member)", name, key);
}

inline int StaticCall(lua_State* L) {
  // Class(...) is Class.New(...).
  lua_getfield(L, 1, "New");
  if (!lua_isfunction(L, -1)) {
    return luaL_error(L, "%s has no constructor", lua_tostring(L, lua_upvalueindex(1)));
  }
  lua_replace(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

// Sets t[name] = the function on top (pops it). t at idx.
inline void SetField(lua_State* L, int idx, const std::string& name) { lua_setfield(L, idx, name.c_str()); }

// Makes tbl's lookups fall through to base (both tables on the stack: tbl at -2, base at -1).
inline void ChainTables(lua_State* L) {
  lua_createtable(L, 0, 1);
  lua_pushvalue(L, -2);
  lua_setfield(L, -2, "__index");
  lua_setmetatable(L, -3);
  lua_pop(L, 1);
}

// Pushes the table at a dotted path below the globals, creating the missing levels.
inline void PushPath(lua_State* L, const std::string& path) {
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  size_t start = 0;
  while (true) {
    size_t dot = path.find('.', start);
    std::string part = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    lua_pushlstring(L, part.data(), part.size());
    lua_rawget(L, -2);
    if (!lua_istable(L, -1)) {
      lua_pop(L, 1);
      lua_newtable(L);
      lua_pushlstring(L, part.data(), part.size());
      lua_pushvalue(L, -2);
      lua_rawset(L, -4);
    }
    lua_remove(L, -2);
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
}

}  // namespace detail

class Binder;

// A table of functions and properties without a C++ class behind it.
struct ModuleTag {};

// Records that a field reads as a copy: plain data that is cheap to copy.
template <class V>
inline constexpr bool kSmallValue = std::is_trivially_copyable_v<V> && !std::is_polymorphic_v<V> && sizeof(V) <= 64;

// Declares one class for the scripts. Instance members are called with ':' (obj:Foo(1)),
// static members with '.' (Class.Foo(1)); properties and fields read and write as plain fields.
template <class T>
class ClassBuilder {
 public:
  ClassBuilder(lua_State* L, std::string name) : L_(L), name_(std::move(name)) {
    ApiClass& doc = ApiCatalog::Instance().Class(name_);
    doc.module = std::is_same_v<T, ModuleTag>;
    doc.info = doc.module ? nullptr : &ClassOf<T>();
    ClassInfo& info = ClassOf<T>();
    if (!doc.module) info.name = name_;
    if constexpr (requires(T & t) {
                    { t.IsDone() } -> std::convertible_to<bool>;
                  }) {
      info.isDone = [](void* p) { return static_cast<bool>(static_cast<T*>(p)->IsDone()); };
    }
    PushClassMetatable(L_, info);
    lua_pop(L_, 1);
    // Class table with static getters/setters in its metatable.
    detail::PushPath(L_, name_);
    if (!lua_getmetatable(L_, -1)) {
      lua_createtable(L_, 0, 6);
      lua_newtable(L_);
      lua_pushvalue(L_, -1);
      lua_setfield(L_, -3, "__sgetters");
      lua_pushcclosure(L_, &detail::StaticIndex, 1);
      lua_setfield(L_, -2, "__index");
      lua_newtable(L_);
      lua_pushvalue(L_, -1);
      lua_setfield(L_, -3, "__ssetters");
      lua_pushstring(L_, name_.c_str());
      lua_pushcclosure(L_, &detail::StaticNewIndex, 2);
      lua_setfield(L_, -2, "__newindex");
      lua_pushstring(L_, name_.c_str());
      lua_pushcclosure(L_, &detail::StaticCall, 1);
      lua_setfield(L_, -2, "__call");
      lua_pushstring(L_, kProtectedMetatable);
      lua_setfield(L_, -2, "__metatable");
      lua_setmetatable(L_, -2);
    } else {
      lua_pop(L_, 1);
    }
    lua_pop(L_, 1);
  }

  const std::string& name() const { return name_; }

  // Declares the base class: its members are found on this class too, and objects of this class
  // are accepted where the base is expected.
  template <class B>
  ClassBuilder& Base() {
    static_assert(std::is_base_of_v<B, T>, "not a base");
    ClassInfo& info = ClassOf<T>();
    info.base = &ClassOf<B>();
    info.toBase = [](void* p) -> void* { return static_cast<B*>(static_cast<T*>(p)); };
    if (!info.isDone) info.isDone = ClassOf<B>().isDone ? ToBaseDone<B> : nullptr;
    if (ClassOf<B>().hasGetters && !info.hasGetters) {
      info.hasGetters = true;
      detail::UseIndexFunction(L_, info);
    }
    PushClassMetatable(L_, info);
    PushClassMetatable(L_, ClassOf<B>());
    for (const char* t : {"__members", "__getters", "__setters"}) {
      lua_getfield(L_, -2, t);
      lua_getfield(L_, -2, t);
      detail::ChainTables(L_);
      lua_pop(L_, 1);
    }
    lua_pop(L_, 2);
    return *this;
  }

  // Class.New(args...) and Class(args...): a new object owned by the script.
  template <class... A>
  ClassBuilder& Constructor() {
    return StaticFunction("New", [](A... a) -> std::shared_ptr<T> { return std::make_shared<T>(std::move(a)...); });
  }
  // A constructor from any factory returning T, T* (not owned) or std::shared_ptr<T>.
  template <class F>
  ClassBuilder& Factory(F f) {
    return StaticFunction("New", std::move(f));
  }

  // obj:name(args): a member function pointer, or a callable taking the object first.
  template <class F>
  ClassBuilder& Function(const std::string& name, F f) {
    Record<F>(ApiMember::Kind::Function, name, 1);
    PushMembers("__members");
    PushFunction(L_, std::move(f), name_.c_str(), name.c_str(), 1);
    lua_setfield(L_, -2, name.c_str());
    lua_pop(L_, 1);
    return *this;
  }
  ClassBuilder& RawFunction(const std::string& name, lua_CFunction f) {
    RecordRaw(ApiMember::Kind::Function, name);
    PushMembers("__members");
    PushRawFunction(L_, f, name_.c_str(), name.c_str());
    lua_setfield(L_, -2, name.c_str());
    lua_pop(L_, 1);
    return *this;
  }

  // Class.name(args)
  template <class F>
  ClassBuilder& StaticFunction(const std::string& name, F f) {
    Record<F>(name == "New" ? ApiMember::Kind::Constructor : ApiMember::Kind::StaticFunction, name, 0);
    detail::PushPath(L_, name_);
    lua_pushstring(L_, name.c_str());
    PushFunction(L_, std::move(f), name_.c_str(), name.c_str(), 0);
    lua_rawset(L_, -3);
    lua_pop(L_, 1);
    return *this;
  }
  ClassBuilder& RawStaticFunction(const std::string& name, lua_CFunction f) {
    RecordRaw(ApiMember::Kind::StaticFunction, name);
    detail::PushPath(L_, name_);
    lua_pushstring(L_, name.c_str());
    PushRawFunction(L_, f, name_.c_str(), name.c_str());
    lua_rawset(L_, -3);
    lua_pop(L_, 1);
    return *this;
  }

  // obj.name: getter (member function or callable taking the object) and optional setter.
  template <class G, class S = std::nullptr_t>
  ClassBuilder& Property(const std::string& name, G get, S set = nullptr) {
    if constexpr (kCheckedSetter<S>) {
      RecordValue<SetterValue<S>>(ApiMember::Kind::Property, name, true);
    } else {
      RecordValue<typename detail::CallSig<G>::Ret>(ApiMember::Kind::Property, name,
                                                    !std::is_same_v<S, std::nullptr_t>);
    }
    ClassInfo& info = ClassOf<T>();
    if (!info.hasGetters) {
      info.hasGetters = true;
      detail::UseIndexFunction(L_, info);
    }
    PushMembers("__getters");
    PushFunction(L_, std::move(get), name_.c_str(), name.c_str(), 1);
    lua_setfield(L_, -2, name.c_str());
    lua_pop(L_, 1);
    if constexpr (!std::is_same_v<S, std::nullptr_t>) {
      PushMembers("__setters");
      PushFunction(L_, std::move(set), name_.c_str(), name.c_str(), 1);
      lua_setfield(L_, -2, name.c_str());
      lua_pop(L_, 1);
    }
    return *this;
  }

  // obj.name for a data member; read-only when the member is const or readOnly is set.
  // Callback members (std::function) take Lua functions.
  template <class M, class C>
  ClassBuilder& Field(const std::string& name, M C::*member, bool readOnly = false) {
    static_assert(std::is_base_of_v<C, T>);
    using V = std::remove_cv_t<M>;
    if constexpr (kIsBound<V> && !kSmallValue<V>) {
      // Nested bound objects read as parts of their parent (the box keeps the parent alive).
      Property(name, [member](T& self) -> M& { return self.*member; });
    } else {
      // Small records (vectors, colours) read as copies, like any other value.
      Property(name, [member](T& self) -> V { return self.*member; });
    }
    if constexpr (!std::is_const_v<M>) {
      if (!readOnly) {
        PushMembers("__setters");
        PushFunction(
            L_, [member](T& self, V v) { self.*member = std::move(v); }, name_.c_str(), name.c_str(), 1);
        lua_setfield(L_, -2, name.c_str());
        lua_pop(L_, 1);
      }
    }
    if constexpr (IsCallbackType<V>) {
      // Listed once, as a callback, not also as the property Field reads it through.
      if (ApiCatalog::Instance().recording()) {
        const std::string key = std::to_string(static_cast<int>(ApiMember::Kind::Property)) + ":" + name;
        ApiCatalog::Instance().Class(name_).members.erase(key);
      }
    }
    RecordValue<V>(IsCallbackType<V> ? ApiMember::Kind::Callback : ApiMember::Kind::Property, name,
                   !std::is_const_v<M> && !readOnly);
    return *this;
  }

  // Class.name: static getter and optional setter.
  template <class G, class S = std::nullptr_t>
  ClassBuilder& StaticProperty(const std::string& name, G get, S set = nullptr) {
    RecordValue<typename detail::CallSig<G>::Ret>(ApiMember::Kind::StaticProperty, name,
                                                  !std::is_same_v<S, std::nullptr_t>);
    PushStatics("__sgetters");
    PushFunction(L_, std::move(get), name_.c_str(), name.c_str(), 0);
    lua_setfield(L_, -2, name.c_str());
    lua_pop(L_, 1);
    if constexpr (!std::is_same_v<S, std::nullptr_t>) {
      PushStatics("__ssetters");
      PushFunction(L_, std::move(set), name_.c_str(), name.c_str(), 0);
      lua_setfield(L_, -2, name.c_str());
      lua_pop(L_, 1);
    }
    return *this;
  }

  // Class.name for a static variable; read-only when it is const or readOnly is set.
  template <class V>
  ClassBuilder& StaticField(const std::string& name, V* var, bool readOnly = false) {
    using U = std::remove_cv_t<V>;
    if constexpr (std::is_const_v<V>) {
      return StaticProperty(name, [var]() -> U { return *var; });
    } else {
      if (readOnly) return StaticProperty(name, [var]() -> U { return *var; });
      return StaticProperty(
          name, [var]() -> U { return *var; }, [var](U v) { *var = std::move(v); });
    }
  }

  // Describes the member declared just before: one line of what it does, and its arguments' names
  // (the reference prints them with the types).
  ClassBuilder& Doc(std::string_view text, std::initializer_list<const char*> params = {}) {
    if (ApiCatalog::Instance().recording())
      ApiCatalog::Instance().DocLast(name_, text, std::vector<std::string>(params.begin(), params.end()));
    return *this;
  }
  // Describes the class itself.
  ClassBuilder& About(std::string_view text) {
    ApiCatalog::Instance().DocClass(name_, text);
    return *this;
  }

  // Class.name: a constant value.
  template <class V>
  ClassBuilder& Constant(const std::string& name, V value) {
    StaticProperty(name, [value]() { return value; });
    RecordValue<V>(ApiMember::Kind::Constant, name, false);
    if (ApiCatalog::Instance().recording()) {
      const std::string key = std::to_string(static_cast<int>(ApiMember::Kind::StaticProperty)) + ":" + name;
      ApiCatalog::Instance().Class(name_).members.erase(key);  // listed as a constant only
    }
    return *this;
  }

 private:
  template <class V>
  static constexpr bool IsCallbackType = kIsStdFunction<V> || KeyedCallback<V>;

  template <class L>
  struct LastArg;
  template <class... A>
  struct LastArg<detail::TypeList<A...>> {
    using Type = std::remove_cvref_t<std::tuple_element_t<sizeof...(A) - 1, std::tuple<A...>>>;
  };
  template <class S>
  using SetterValue = typename LastArg<typename detail::CallSig<S>::Args>::Type;
  template <class S>
  static constexpr bool CheckedSetterOf() {
    if constexpr (std::is_same_v<S, std::nullptr_t>) {
      return false;
    } else {
      return kCheckedParam<SetterValue<S>>;
    }
  }
  template <class S>
  static constexpr bool kCheckedSetter = CheckedSetterOf<S>();

  template <class F>
  void Record(ApiMember::Kind kind, const std::string& name, int selfCount) {
    if (!ApiCatalog::Instance().recording()) return;
    using CS = detail::CallSig<F>;
    ApiMember m;
    m.kind = kind;
    m.name = name;
    AddArgs(m, selfCount, typename CS::Args{});
    m.result = ApiTypeOf<typename CS::Ret>();
    ApiCatalog::Instance().Add(name_, std::move(m));
  }
  template <class... A>
  static void AddArgs(ApiMember& m, int skip, detail::TypeList<A...>) {
    int i = 0;
    ((i++ >= skip ? m.args.push_back(ApiTypeOf<A>()) : void()), ...);
  }
  void RecordRaw(ApiMember::Kind kind, const std::string& name) {
    if (!ApiCatalog::Instance().recording()) return;
    ApiMember m;
    m.kind = kind;
    m.name = name;
    m.rawArgs = true;
    ApiCatalog::Instance().Add(name_, std::move(m));
  }
  template <class V>
  void RecordValue(ApiMember::Kind kind, const std::string& name, bool writable) {
    if (!ApiCatalog::Instance().recording()) return;
    ApiMember m;
    m.kind = kind;
    m.name = name;
    m.result = ApiTypeOf<V>();
    m.writable = writable;
    ApiCatalog::Instance().Add(name_, std::move(m));
  }

  template <class B>
  static bool ToBaseDone(void* p) {
    return ClassOf<B>().isDone(static_cast<B*>(static_cast<T*>(p)));
  }
  void PushMembers(const char* which) {
    PushClassMetatable(L_, ClassOf<T>());
    lua_getfield(L_, -1, which);
    lua_remove(L_, -2);
  }
  void PushStatics(const char* which) {
    detail::PushPath(L_, name_);
    lua_getmetatable(L_, -1);
    lua_getfield(L_, -1, which);
    lua_replace(L_, -3);
    lua_pop(L_, 1);
  }

  lua_State* L_;
  std::string name_;
};

}  // namespace emberlyn::lua
