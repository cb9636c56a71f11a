#pragma once
// The typed binder: the one header that binding files include.
//
//   void emberlyn::RegisterFooBindings(lua::Binder& b) {
//     b.Class<Foo>("Foo")
//         .Constructor<int>()
//         .Function("Run", &Foo::Run)
//         .Property("count", &Foo::count, &Foo::set_count)
//         .Field("onDone", &Foo::onDone)             // std::function: takes a Lua function
//         .StaticFunction("Get", &Foo::Get);
//   }
#include <functional>
#include <string>
#include <vector>

#include "binder/Class.h"
#include "binder/Framework.h"
#include "binder/State.h"
#include "binder/Checked.h"

namespace emberlyn::lua {

class Binder {
 public:
  explicit Binder(lua_State* L) : L_(L) {}
  lua_State* state() const { return L_; }

  template <class T>
  ClassBuilder<T> Class(const std::string& name) {
    return ClassBuilder<T>(L_, name);
  }

  // A table of static functions and properties without a C++ class.
  ClassBuilder<ModuleTag> Module(const std::string& name) { return ClassBuilder<ModuleTag>(L_, name); }

  // A table of named numbers for an enumeration.
  template <class E>
  void Enum(const std::string& name, std::initializer_list<std::pair<const char*, E>> values,
            std::string_view about = {}) {
    ApiCatalog::Instance().Class(name).isEnum = true;
    if (!about.empty()) ApiCatalog::Instance().DocClass(name, about);
    detail::PushPath(L_, name);
    const bool record = ApiCatalog::Instance().recording();
    detail::EnumValues& known = detail::EnumValuesOf<E>();
    known.name = name;
    known.values.clear();
    for (const auto& [k, v] : values) {
      known.values.push_back(static_cast<long long>(v));
      if (record) {
        ApiMember m;
        m.kind = ApiMember::Kind::EnumValue;
        m.name = k;
        long long n = static_cast<long long>(v);
        m.result = [n] { return std::to_string(n); };
        ApiCatalog::Instance().Add(name, std::move(m));
      }
      lua_pushstring(L_, k);
      Stack<E>::Push(L_, v);
      lua_rawset(L_, -3);
    }
    lua_pop(L_, 1);
  }

  // A global function (name may be dotted: "a.b.f").
  template <class F>
  void Function(const std::string& name, F f) {
    size_t dot = name.rfind('.');
    if (ApiCatalog::Instance().recording()) {
      using CS = detail::CallSig<F>;
      ApiMember m;
      m.kind = ApiMember::Kind::StaticFunction;
      m.name = dot == std::string::npos ? name : name.substr(dot + 1);
      AddGlobalArgs(m, typename CS::Args{});
      m.result = ApiTypeOf<typename CS::Ret>();
      ApiClass& c = ApiCatalog::Instance().Class(dot == std::string::npos ? std::string() : name.substr(0, dot));
      c.module = true;
      ApiCatalog::Instance().Add(c.name, std::move(m));
    }
    if (dot == std::string::npos) {
      PushFunction(L_, std::move(f), "", name.c_str());
      lua_setglobal(L_, name.c_str());
      return;
    }
    detail::PushPath(L_, name.substr(0, dot));
    std::string member = name.substr(dot + 1);
    lua_pushstring(L_, member.c_str());
    PushFunction(L_, std::move(f), name.substr(0, dot).c_str(), member.c_str());
    lua_rawset(L_, -3);
    lua_pop(L_, 1);
  }

  // Describes the global function declared just before (name as given to Function).
  void Doc(const std::string& name, std::string_view text, std::initializer_list<const char*> params = {}) {
    size_t dot = name.rfind('.');
    ApiCatalog::Instance().DocLast(dot == std::string::npos ? std::string() : name.substr(0, dot), text,
                                   std::vector<std::string>(params.begin(), params.end()));
  }
  // Describes a class, module or enumeration by name.
  void About(const std::string& name, std::string_view text) { ApiCatalog::Instance().DocClass(name, text); }

  // Runs fn just before the state closes (undo registrations made outside the state).
  void OnClose(std::function<void()> fn) {
    if (StateLife* life = GetLife(L_)) life->onClose.push_back(std::move(fn));
  }

 private:
  template <class... A>
  static void AddGlobalArgs(ApiMember& m, detail::TypeList<A...>) {
    (m.args.push_back(ApiTypeOf<A>()), ...);
  }
  lua_State* L_;
};

// Explicit list of registration functions, filled by the executable at start (static
// initialisers in static libraries would be dropped by the linker).
class BindingRegistry {
 public:
  using Fn = void (*)(Binder&);
  static BindingRegistry& Instance() {
    static BindingRegistry r;
    return r;
  }
  // Adds fn once (adding the same function again is ignored).
  void Add(Fn fn) {
    for (Fn f : fns_) {
      if (f == fn) return;
    }
    fns_.push_back(fn);
  }
  void Clear() { fns_.clear(); }
  const std::vector<Fn>& functions() const { return fns_; }
  // Runs every registration function in protected mode: one that fails is reported and the
  // others still run. False when any failed.
  bool BindAll(lua_State* L) const {
    bool ok = true;
    for (Fn f : fns_) {
      Fn fn = f;
      if (lua_cpcall(L, &RunOne, &fn) != 0) {
        std::string msg = lua_tostring(L, -1) ? lua_tostring(L, -1) : "binding registration failed";
        lua_pop(L, 1);
        if (StateLife* life = GetLife(L)) life->ReportError("binding registration failed: " + msg);
        ok = false;
      }
    }
    return ok;
  }

 private:
  static int RunOne(lua_State* L) {
    Fn fn = *static_cast<Fn*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    std::string error;
    try {
      Binder b(L);
      fn(b);
      return 0;
    } catch (const std::exception& e) {
      error = e.what();
    }
    lua_pushlstring(L, error.data(), error.size());
    return lua_error(L);
  }

 public:
 private:
  std::vector<Fn> fns_;
};

}  // namespace emberlyn::lua
