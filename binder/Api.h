#pragma once
// The script API reference, taken from the binder's own declarations: every ClassBuilder call
// records what it declares (kind, name, argument and result types) in one catalog, so the
// reference (emberlyn api) lists exactly what the scripts can reach and cannot drift from it.
#include <concepts>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

#include "binder/Core.h"

namespace emberlyn::lua {

class LuaFunction;
class LuaTable;
class Ref;
struct Rest;

// Callback types with identity (emberlyn::Callback, or any class offering the same: a std::function
// type Fn, explicit operator bool and static Keyed(Fn, target, key)).
template <class C>
concept KeyedCallback = requires {
  typename C::Fn;
}
&&requires(typename C::Fn f, const C& c) {
  { C::Keyed(std::move(f), static_cast<const void*>(nullptr), uint64_t{}) } -> std::same_as<C>;
  static_cast<bool>(c);
};

template <class T>
inline constexpr bool kIsStdFunction = false;
template <class R, class... A>
inline constexpr bool kIsStdFunction<std::function<R(A...)>> = true;

// Parameter types that check more than their type (binder/Checked.h): a property whose setter
// takes one is listed with the setter's type, so its range shows in the reference.
template <class T>
inline constexpr bool kCheckedParam = false;

// A type's name as the reference writes it; resolved when printed, since a class may be bound
// after the functions that take it.
using TypeText = std::function<std::string()>;

struct ApiMember {
  enum class Kind { Constructor, StaticFunction, Function, StaticProperty, Property, Constant, Callback, EnumValue };
  Kind kind = Kind::Function;
  std::string name;
  std::vector<TypeText> args;  // empty with rawArgs: the function checks its arguments itself
  bool rawArgs = false;
  TypeText result;                  // empty: nothing
  bool writable = false;            // properties and fields
  std::string doc;                  // one line: what it does, what it returns
  std::vector<std::string> params;  // argument names, in order
  bool scripted = false;            // written in Lua: `signature` holds the arguments as printed
  std::string signature;
};

struct ApiClass {
  std::string name;
  bool module = false;  // a table of functions without a C++ class
  bool isEnum = false;
  const ClassInfo* info = nullptr;
  std::string doc;                           // what the class, module or enumeration is for
  std::map<std::string, ApiMember> members;  // by kind order and name when printed
};

class ApiCatalog {
 public:
  static ApiCatalog& Instance() {
    static ApiCatalog c;
    return c;
  }
  // Declarations are recorded only while a reference is made (ScriptApiReference turns it on): a
  // player's start has no use for them.
  void SetRecording(bool on) { recording_ = on; }
  bool recording() const { return recording_; }
  ApiClass& Class(const std::string& name) {
    if (!recording_) return scratch_;
    ApiClass& c = classes_[name];
    c.name = name;
    return c;
  }
  void Add(const std::string& cls, ApiMember m) {
    if (!recording_) return;
    std::string key = std::to_string(static_cast<int>(m.kind)) + ":" + m.name;
    ApiMember& slot = Class(cls).members[key];
    slot = std::move(m);
    last_ = &slot;
    lastClass_ = cls;
  }
  // Describes the member declared last in `cls` (a declaration's .Doc right after it).
  void DocLast(const std::string& cls, std::string_view text, std::vector<std::string> params) {
    if (!recording_ || !last_ || lastClass_ != cls) return;
    last_->doc = text;
    if (!params.empty()) last_->params = std::move(params);
  }
  void DocClass(const std::string& cls, std::string_view text) {
    if (recording_) Class(cls).doc = text;
  }
  // A member written in Lua rather than bound from C++ (its signature as the reference prints it).
  void AddScripted(const std::string& cls, ApiMember::Kind kind, const std::string& name, std::string signature,
                   std::string_view doc, std::string result = {}) {
    if (!recording_) return;
    ApiMember m;
    m.kind = kind;
    m.name = name;
    m.scripted = true;
    m.signature = std::move(signature);
    if (!result.empty()) m.result = [result] { return result; };
    m.doc = doc;
    Add(cls, std::move(m));
  }
  const std::map<std::string, ApiClass>& classes() const { return classes_; }
  void Clear() {
    classes_.clear();
    last_ = nullptr;
    lastClass_.clear();
  }

 private:
  bool recording_ = false;
  ApiMember* last_ = nullptr;  // map nodes stay put, so this stays valid until Clear
  std::string lastClass_;
  ApiClass scratch_;  // what a declaration writes to while nothing is recorded
  std::map<std::string, ApiClass> classes_;
};

// Type names. Framework types with a conversion of their own may specialise ApiType.
template <class T, class Enable = void>
struct ApiType {
  static std::string Name() {
    using U = std::remove_cvref_t<T>;
    if constexpr (std::is_class_v<U>) {
      const std::string& n = ClassOf<U>().name;
      // Unbound classes keep the compiler's name; they read as any value.
      return n == typeid(U).name() ? "any" : n;
    } else {
      return "any";
    }
  }
};

template <class T>
std::string ApiTypeName() {
  using U = std::remove_cvref_t<T>;
  if constexpr (std::is_void_v<U>) {
    return "";
  } else if constexpr (std::is_same_v<U, bool>) {
    return "boolean";
  } else if constexpr (std::is_integral_v<U> || std::is_enum_v<U>) {
    return "integer";
  } else if constexpr (std::is_floating_point_v<U>) {
    return "number";
  } else if constexpr (std::is_same_v<U, std::string> || std::is_same_v<U, std::string_view> ||
                       std::is_same_v<U, const char*> || std::is_same_v<U, char*>) {
    return "string";
  } else if constexpr (std::is_same_v<U, std::nullptr_t> || std::is_same_v<U, std::monostate>) {
    return "nil";
  } else if constexpr (std::is_same_v<U, LuaFunction>) {
    return "function";
  } else if constexpr (std::is_same_v<U, LuaTable>) {
    return "table";
  } else if constexpr (std::is_same_v<U, Ref>) {
    return "any";
  } else if constexpr (std::is_same_v<U, Rest>) {
    return "...";
  } else if constexpr (std::is_pointer_v<U>) {
    return ApiTypeName<std::remove_pointer_t<U>>();
  } else {
    return ApiType<U>::Name();
  }
}

template <class T>
TypeText ApiTypeOf() {
  return [] { return ApiTypeName<T>(); };
}

namespace detail {
inline std::string JoinTypes(const std::vector<std::string>& names, const char* sep) {
  std::string s;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) s += sep;
    s += names[i];
  }
  return s;
}
}  // namespace detail

template <class T>
struct ApiType<std::optional<T>> {
  static std::string Name() { return ApiTypeName<T>() + "?"; }
};
template <class T>
struct ApiType<std::shared_ptr<T>> {
  static std::string Name() { return ApiTypeName<T>(); }
};
template <class T, class A>
struct ApiType<std::vector<T, A>> {
  static std::string Name() { return "{" + ApiTypeName<T>() + "}"; }
};
template <class K, class V, class C, class A>
struct ApiType<std::map<K, V, C, A>> {
  static std::string Name() { return "{[" + ApiTypeName<K>() + "]=" + ApiTypeName<V>() + "}"; }
};
template <class K, class V, class H, class E, class A>
struct ApiType<std::unordered_map<K, V, H, E, A>> {
  static std::string Name() { return "{[" + ApiTypeName<K>() + "]=" + ApiTypeName<V>() + "}"; }
};
template <class... T>
struct ApiType<std::variant<T...>> {
  static std::string Name() { return detail::JoinTypes({ApiTypeName<T>()...}, "|"); }
};
template <class... T>
struct ApiType<std::tuple<T...>> {
  static std::string Name() { return detail::JoinTypes({ApiTypeName<T>()...}, ", "); }
};
template <class A, class B>
struct ApiType<std::pair<A, B>> {
  static std::string Name() { return ApiTypeName<A>() + ", " + ApiTypeName<B>(); }
};
template <class R, class... A>
struct ApiType<std::function<R(A...)>> {
  static std::string Name() {
    std::string r = ApiTypeName<R>();
    return "function(" + detail::JoinTypes({ApiTypeName<A>()...}, ", ") + ")" + (r.empty() ? "" : ": " + r);
  }
};

}  // namespace emberlyn::lua
