#pragma once
// The phone layer's Java-style bridge: what framework code uses to reach the app's Android layer.
//
// Framework side (main thread unless said otherwise):
//   JClass cls("com.example.Foo");                       // throws JavaException when missing
//   int n = cls.CallStatic<int>("count", std::string("a"), 3);
//   JObject obj = cls.CallStatic<JObject>("getInstance");
//   obj.Call<void>("pay", std::string("id"), 5, 1.5f);   // argument types pick the signature
//   JObject made("com.example.Bar", std::string("x"));   // construction
//   auto listener = std::make_shared<MyListener>();       // a JProxy implementing an interface
//   obj.Call<void>("start", JValue(listener));
//
// Arguments are boxed by their C++ type: int32 -> int, int64 -> long, float -> float, bool ->
// boolean, text -> String, JObject / JProxy -> object, JValue::Null() -> null. Results are unboxed
// into the asked type (void, int, int64_t, float, bool, std::string, std::optional<std::string> for
// a String that may be null, JObject, JValue). The asked result type is part of the signature, as
// in Java: asking `int` of a method that returns String finds no method.
//
// Every failure in the layer (missing class, method, field or signature; an exception thrown by a
// layer method or a proxy) reaches the caller as JavaException with the Java class of the error and
// its text. The bridge never logs: the caller decides what a failure means.
//
// Handles: every JClass and JObject holds one reference into the layer (a copy takes a new one; a
// move takes it over); every JProxy alive is one more. JavaBridge::liveHandles() counts them, so a
// test sees every handle released at shutdown.
//
// Layer side: the layer registers classes (ClassDef) with static methods, instance methods,
// constructors and static fields, declared with Java type descriptors ("(Ljava/lang/String;I)V").
// Layer code runs on the calling thread; work that the real layer does on its own threads goes to
// JavaBridge::RunOnLayerThread, and answers to the framework go out as engine messages
// (Engine::SendMessage) or as proxy calls (JavaBridge::Invoke on a proxy value).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace engine::phone {

// An error raised in the layer, with its Java class ("java.lang.ClassNotFoundException") and text.
class JavaException : public std::runtime_error {
 public:
  JavaException(std::string javaClass, std::string message);
  const std::string& javaClass() const { return javaClass_; }
  const std::string& message() const { return message_; }

 private:
  std::string javaClass_;
  std::string message_;
};

// An object living in the layer. Layer classes derive from it to keep their state.
class JInstance : public std::enable_shared_from_this<JInstance> {
 public:
  explicit JInstance(std::string className) : className_(std::move(className)) {}
  virtual ~JInstance() = default;
  const std::string& className() const { return className_; }

 private:
  std::string className_;
};

// Any: the caller takes whatever the method returns (a JValue result).
enum class JType { Void, Int, Long, Float, Boolean, String, Object, Any };

class JProxy;
class JObject;

// A boxed Java value: null, int, long, float, boolean, String or an object.
class JValue {
 public:
  JValue() = default;  // null
  static JValue Null() { return JValue(); }
  JValue(int32_t v) : v_(v) {}
  JValue(int64_t v) : v_(v) {}
  JValue(float v) : v_(v) {}
  JValue(bool v) : v_(v) {}
  JValue(std::string v) : v_(std::move(v)) {}
  JValue(const char* v) : v_(std::string(v)) {}
  JValue(std::string_view v) : v_(std::string(v)) {}
  JValue(std::shared_ptr<JInstance> obj);  // null pointer boxes null
  JValue(const JObject& obj);              // the object the handle refers to (null if released)
  JValue(std::shared_ptr<JProxy> proxy);   // the proxy as an object of its interface
  template <class P, class = std::enable_if_t<std::is_base_of_v<JProxy, P> && !std::is_same_v<P, JProxy>>>
  JValue(std::shared_ptr<P> proxy) : JValue(std::static_pointer_cast<JProxy>(std::move(proxy))) {}

  // A String that records keep as "***" (keys, tokens, secrets); the layer gets the value itself.
  static JValue Secret(std::string v) {
    JValue j(std::move(v));
    j.secret_ = true;
    return j;
  }
  bool secret() const { return secret_; }

  bool isNull() const { return std::holds_alternative<std::monostate>(v_); }
  // Type of a non-null value (a null has no type; JType::Object is reported for it).
  JType type() const;
  int32_t asInt() const;   // throws JavaException (ClassCastException) on another type
  int64_t asLong() const;  // an int widens
  float asFloat() const;
  bool asBool() const;
  const std::string& asString() const;                 // a null String throws NullPointerException
  std::optional<std::string> asOptString() const;      // null -> nullopt
  const std::shared_ptr<JInstance>& asObject() const;  // null -> null pointer
  // Descriptor of the value's own type ("I", "Ljava/lang/String;", "Lcom/x/Foo;"; null: "null").
  std::string descriptor() const;
  // Short text for records: numbers and booleans as Java prints them, Strings quoted, objects by
  // class name.
  std::string text() const;

 private:
  std::variant<std::monostate, int32_t, int64_t, float, bool, std::string, std::shared_ptr<JInstance>> v_;
  bool secret_ = false;
};

using JArgs = std::vector<JValue>;

// A framework object implementing a layer interface. The layer calls Invoke on its own threads;
// implementations hand work to the main thread themselves (AppBehaviour::QueueAction).
class JProxy : public std::enable_shared_from_this<JProxy> {
 public:
  explicit JProxy(std::string interfaceName);
  virtual ~JProxy();
  JProxy(const JProxy&) = delete;
  JProxy& operator=(const JProxy&) = delete;
  const std::string& interfaceName() const { return interface_; }
  // Unknown methods throw NoSuchMethodError (the default).
  virtual JValue Invoke(const std::string& method, const JArgs& args);

 private:
  std::string interface_;
};

// One call the framework made into the layer (or the layer made on a proxy), in call order.
struct JCall {
  enum class Kind { FindClass, New, CallStatic, Call, GetStatic, SetStatic, Proxy };
  Kind kind;
  std::string className;  // for Proxy: the interface
  std::string member;     // method or field; "<init>" for New; empty for FindClass
  std::string signature;  // "(Ljava/lang/String;I)V"; for fields the field's descriptor
  JArgs args;             // object arguments are kept as null: a record holds no reference
  bool failed = false;    // the call raised a JavaException
};

// --- the layer's side -------------------------------------------------------------------------

// A layer method. `self` is null for static methods and constructors (a constructor returns the new
// object). Throw JavaException for a Java exception; any other exception reaches the caller as
// java.lang.RuntimeException with its text.
using JMethodFn = std::function<JValue(const std::shared_ptr<JInstance>& self, const JArgs& args)>;

struct JMethodDef {
  std::string name;
  std::string signature;  // Java descriptor, e.g. "(Ljava/lang/String;IF)V"
  JMethodFn fn;
};

struct ClassDef {
  std::string name;                      // "com.example.Foo"
  std::vector<std::string> supers;       // classes and interfaces its objects also pass as
  std::vector<JMethodDef> constructors;  // name ignored; signature return part "V"
  std::vector<JMethodDef> staticMethods;
  std::vector<JMethodDef> methods;
  std::map<std::string, JValue> staticFields;  // field name -> value (its type is the value's)
};

class JavaBridge {
 public:
  // Registers (or replaces) a class by name. Callable at any time; takes effect for later lookups.
  static void RegisterClass(ClassDef def);
  static void UnregisterClass(std::string_view name);
  static bool HasClass(std::string_view name);
  // Functions run by every Reset after the registry is emptied, to register the layer again. The
  // simulated Android layer installs itself this way; other modules may add their own classes.
  static void AddInstaller(std::function<void()> install);
  // Empties the registry and the records, waits for the layer threads, runs the installers. Also
  // run by engine::Engine::Reset.
  static void Reset();

  // Work the real layer does on its own threads (transfer callbacks and the like). Runs on one of
  // the bridge's layer threads, in posting order per bridge.
  static void RunOnLayerThread(std::function<void()> work);
  // Blocks until every posted layer-thread job has finished (tests, shutdown).
  static void WaitLayerIdle();
  static bool OnLayerThread();

  // Calls a method on an object value from the layer's side: a layer object or a framework proxy.
  static JValue Invoke(const JValue& target, const std::string& method, const JArgs& args);

  // Records of the last calls (through JClass / JObject / proxies), oldest first: at most
  // callRecordLimit() of them, secret arguments masked.
  static std::vector<JCall> calls();
  static void ClearCalls();
  // The number of calls kept: EMBERLYN_BRIDGE_CALL_RECORD, default kDefaultCallRecordLimit.
  static constexpr size_t kDefaultCallRecordLimit = 1000;
  static size_t callRecordLimit();
  static void SetCallRecordLimit(size_t n);

  // Live references held by the framework: JClass and JObject handles plus JProxy objects alive.
  static int liveHandles();

  // Internal (JClass / JObject).
  static const ClassDef* FindClassDef(std::string_view name);
  static JValue CallStaticRaw(const std::string& cls, const std::string& method, JType ret, const JArgs& args);
  static JValue CallRaw(const std::shared_ptr<JInstance>& self, const std::string& method, JType ret,
                        const JArgs& args);
  static JValue NewRaw(const std::string& cls, const JArgs& args);
  static JValue GetStaticRaw(const std::string& cls, const std::string& field, JType type);
  static void SetStaticRaw(const std::string& cls, const std::string& field, const JValue& v);
  static void AddHandle(int delta);
};

// --- the framework's side ---------------------------------------------------------------------

namespace detail {
template <class R>
struct ResultType;
template <>
struct ResultType<void> {
  static constexpr JType value = JType::Void;
};
template <>
struct ResultType<int32_t> {
  static constexpr JType value = JType::Int;
};
template <>
struct ResultType<int64_t> {
  static constexpr JType value = JType::Long;
};
template <>
struct ResultType<float> {
  static constexpr JType value = JType::Float;
};
template <>
struct ResultType<bool> {
  static constexpr JType value = JType::Boolean;
};
template <>
struct ResultType<std::string> {
  static constexpr JType value = JType::String;
};
template <>
struct ResultType<std::optional<std::string>> {
  static constexpr JType value = JType::String;
};
template <>
struct ResultType<JObject> {
  static constexpr JType value = JType::Object;
};
template <>
struct ResultType<JValue> {
  static constexpr JType value = JType::Any;
};
template <class R>
R Unbox(JValue v);
}  // namespace detail

// A reference to a layer object. Empty after Dispose or a move; calls on an empty handle throw
// NullPointerException.
class JObject {
 public:
  JObject() = default;
  // Constructs an object of the class with the constructor matching the arguments.
  template <class... A>
  explicit JObject(const std::string& className, A&&... args)
      : JObject(Adopt(JavaBridge::NewRaw(className, JArgs{JValue(std::forward<A>(args))...}).asObject())) {}
  ~JObject();
  JObject(const JObject& o);
  JObject(JObject&& o) noexcept;
  JObject& operator=(const JObject& o);
  JObject& operator=(JObject&& o) noexcept;
  static JObject Adopt(std::shared_ptr<JInstance> obj);  // a new handle (null stays empty)

  template <class R, class... A>
  R Call(const std::string& method, A&&... args) const {
    return detail::Unbox<R>(
        JavaBridge::CallRaw(obj_, method, detail::ResultType<R>::value, JArgs{JValue(std::forward<A>(args))...}));
  }
  bool valid() const { return obj_ != nullptr; }
  explicit operator bool() const { return valid(); }
  const std::string& className() const;  // empty when not valid
  const std::shared_ptr<JInstance>& instance() const { return obj_; }
  void Dispose();  // releases the reference now

 private:
  std::shared_ptr<JInstance> obj_;
};

// A reference to a layer class by name. Construction throws ClassNotFoundException when the layer
// has no such class.
class JClass {
 public:
  explicit JClass(std::string name);
  ~JClass();
  JClass(const JClass& o);
  JClass(JClass&& o) noexcept;
  JClass& operator=(const JClass& o);
  JClass& operator=(JClass&& o) noexcept;

  template <class R, class... A>
  R CallStatic(const std::string& method, A&&... args) const {
    return detail::Unbox<R>(JavaBridge::CallStaticRaw(checkedName(), method, detail::ResultType<R>::value,
                                                      JArgs{JValue(std::forward<A>(args))...}));
  }
  template <class R>
  R GetStatic(const std::string& field) const {
    return detail::Unbox<R>(JavaBridge::GetStaticRaw(checkedName(), field, detail::ResultType<R>::value));
  }
  void SetStatic(const std::string& field, const JValue& value) const;
  const std::string& name() const { return name_; }
  bool valid() const { return held_; }
  void Dispose();

 private:
  const std::string& checkedName() const;
  std::string name_;
  bool held_ = false;
};

namespace detail {
template <class R>
R Unbox(JValue v) {
  if constexpr (std::is_void_v<R>) {
    return;
  } else if constexpr (std::is_same_v<R, int32_t>) {
    return v.asInt();
  } else if constexpr (std::is_same_v<R, int64_t>) {
    return v.asLong();
  } else if constexpr (std::is_same_v<R, float>) {
    return v.asFloat();
  } else if constexpr (std::is_same_v<R, bool>) {
    return v.asBool();
  } else if constexpr (std::is_same_v<R, std::string>) {
    return v.isNull() ? std::string() : v.asString();
  } else if constexpr (std::is_same_v<R, std::optional<std::string>>) {
    return v.asOptString();
  } else if constexpr (std::is_same_v<R, JObject>) {
    return JObject::Adopt(v.asObject());
  } else {
    static_assert(std::is_same_v<R, JValue>, "unsupported Java result type");
    return v;
  }
}
}  // namespace detail

// The engine's current Android activity (the static field "currentActivity" of the engine's player
// class, kPlayerClass). Throws JavaException when the layer has none.
inline constexpr const char* kPlayerClass = "org.emberlyn.player.EmberlynPlayer";
JObject CurrentActivity();

}  // namespace engine::phone
