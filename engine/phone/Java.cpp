#include "engine/phone/Java.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <thread>

#include "engine/core/Engine.h"
#include "engine/core/IoWait.h"

namespace engine::phone {

namespace {

constexpr const char* kStringDesc = "Ljava/lang/String;";

// Turns a dotted class name into JNI form: "utils.AndroidUtils" becomes "Lutils/AndroidUtils;".
std::string ClassDescriptor(std::string_view name) {
  std::string d = "L";
  for (char c : name) d += c == '.' ? '/' : c;
  d += ';';
  return d;
}

const char* TypeDescriptor(JType t) {
  switch (t) {
    case JType::Void:
      return "V";
    case JType::Int:
      return "I";
    case JType::Long:
      return "J";
    case JType::Float:
      return "F";
    case JType::Boolean:
      return "Z";
    case JType::String:
      return kStringDesc;
    case JType::Object:
      return "Ljava/lang/Object;";
    case JType::Any:
      return "*";
  }
  return "?";
}

// "(Ljava/lang/String;IF)V" -> {"Ljava/lang/String;", "I", "F"} and "V".
bool ParseSignature(const std::string& sig, std::vector<std::string>& params, std::string& ret) {
  params.clear();
  // On false, params may already hold the parameters read so far, so callers must not use it.
  if (sig.empty() || sig[0] != '(') return false;
  size_t i = 1;
  // Reads one descriptor at i and moves i past it. Leading '[' stay part of the text, so "([I)V"
  // gives the parameter "[I". A class name runs to its ';', and anything else counts as one
  // character without a check that it is a known type.
  auto one = [&](std::string& out) {
    size_t start = i;
    while (i < sig.size() && sig[i] == '[') ++i;
    if (i >= sig.size()) return false;
    if (sig[i] == 'L') {
      size_t end = sig.find(';', i);
      if (end == std::string::npos) return false;
      i = end + 1;
    } else {
      ++i;
    }
    out = sig.substr(start, i - start);
    return true;
  };
  while (i < sig.size() && sig[i] != ')') {
    std::string p;
    if (!one(p)) return false;
    params.push_back(std::move(p));
  }
  if (i >= sig.size()) return false;
  ++i;
  // A return descriptor must follow the ')' and end the string, so both "(I)" and "(I)VV" are
  // rejected.
  return one(ret) && i == sig.size();
}

// Wraps a proxy as an object instance so that it can travel in a JValue. Its class name is the
// interface name, which lets it pass for a parameter declared with that interface.
class ProxyInstance : public JInstance {
 public:
  explicit ProxyInstance(std::shared_ptr<JProxy> p) : JInstance(p->interfaceName()), proxy(std::move(p)) {}
  std::shared_ptr<JProxy> proxy;
};

// One worker thread with a first-in, first-out queue, started by the first Post. mu guards jobs,
// busy and stop; cv wakes the worker, idle wakes callers of Wait. busy covers the job that has
// left the queue but has not finished.
struct LayerThread {
  std::mutex mu;
  std::condition_variable cv, idle;
  std::deque<std::function<void()>> jobs;
  bool busy = false;
  bool stop = false;
  std::thread th;

  // Jobs still queued are run before the join returns, because Loop tests stop only through an
  // empty queue.
  ~LayerThread() {
    {
      std::lock_guard<std::mutex> g(mu);
      stop = true;
    }
    cv.notify_all();
    if (th.joinable()) th.join();
  }
  void Post(std::function<void()> job);
  void Wait();
  void Loop();
};

// Set once at the start of Loop, so it is true on the worker thread alone. Wait and OnLayerThread
// read it.
thread_local bool tOnLayerThread = false;

size_t InitialLimit() {
  const char* v = std::getenv("EMBERLYN_BRIDGE_CALL_RECORD");
  if (!v || !*v) return JavaBridge::kDefaultCallRecordLimit;
  char* end = nullptr;
  unsigned long n = std::strtoul(v, &end, 10);
  return *end == '\0' ? static_cast<size_t>(n) : JavaBridge::kDefaultCallRecordLimit;
}

struct Registry {
  std::mutex mu;
  std::map<std::string, std::shared_ptr<const ClassDef>, std::less<>> classes;
  std::vector<std::function<void()>> installers;
  std::deque<JCall> calls;  // the last `limit` ones
  size_t limit = InitialLimit();
  std::atomic<int> handles{0};
  bool resetHooked = false;
};

Registry& Reg() {
  static Registry* r = new Registry();  // outlives static destruction (handles released late)
  return *r;
}

LayerThread& Layer() {
  static LayerThread t;
  return t;
}

void LayerThread::Post(std::function<void()> job) {
  std::lock_guard<std::mutex> g(mu);
  if (!th.joinable()) th = std::thread([this] { Loop(); });
  // Paired with the End in Loop, one for each job. Begin comes before the job is visible to the
  // worker, so the count cannot drop for a job that was not yet counted.
  IoWait::Begin();  // until the job ran (it hands its result on before it returns)
  jobs.push_back(std::move(job));
  cv.notify_one();
}

void LayerThread::Wait() {
  if (tOnLayerThread) return;  // a job waiting for itself would never finish
  std::unique_lock<std::mutex> g(mu);
  // Both conditions are needed: while the last job runs the queue is already empty, and only busy
  // shows that work remains.
  idle.wait(g, [this] { return jobs.empty() && !busy; });
}

void LayerThread::Loop() {
  tOnLayerThread = true;
  std::unique_lock<std::mutex> g(mu);
  for (;;) {
    cv.wait(g, [this] { return stop || !jobs.empty(); });
    if (jobs.empty()) return;  // stopping
    auto job = std::move(jobs.front());
    jobs.pop_front();
    // Set under the same lock as the pop, so a waiter cannot see an empty queue and an idle worker
    // while this job is still to run.
    busy = true;
    g.unlock();
    // An exception that left the thread function would end the process, so a failing job is
    // reported and the loop goes on to the next one.
    try {
      job();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "layer thread: uncaught %s\n", e.what());
    }
    // Destroys what the job captured, such as object handles, before the job counts as done.
    // Otherwise a caller back from Wait could still find those handles alive.
    job = nullptr;
    IoWait::End();
    g.lock();
    busy = false;
    if (jobs.empty()) idle.notify_all();
  }
}

void HookReset() {
  auto& r = Reg();
  std::lock_guard<std::mutex> g(r.mu);
  if (r.resetHooked) return;
  r.resetHooked = true;
  Engine::OnReset(Engine::ResetOrder::Engine, "Java", [] { JavaBridge::Reset(); });
}

void Record(JCall c) {
  // A record holds no reference into the layer or to a proxy: object arguments become null (the
  // signature still names their class).
  // Secrets (keys, tokens) are kept as "***".
  for (auto& a : c.args) {
    if (a.secret()) {
      a = JValue(std::string("***"));
    } else if (!a.isNull() && a.type() == JType::Object) {
      a = JValue();
    }
  }
  auto& r = Reg();
  std::lock_guard<std::mutex> g(r.mu);
  if (r.limit == 0) return;
  // A long run makes hundreds of thousands of calls: only the last ones are kept.
  while (r.calls.size() >= r.limit) r.calls.pop_front();
  r.calls.push_back(std::move(c));
}

void MarkLastFailed(JCall::Kind kind, const std::string& member) {
  auto& r = Reg();
  std::lock_guard<std::mutex> g(r.mu);
  // Searches from the newest record back, because the failed call may have made nested calls that
  // were recorded after it.
  for (auto it = r.calls.rbegin(); it != r.calls.rend(); ++it)
    if (it->kind == kind && it->member == member) {
      it->failed = true;
      return;
    }
}

// Returns a shared reference, so the definition outlives the lock and stays valid even if the
// class is replaced, unregistered or reset during the call. Null when the class is unknown.
std::shared_ptr<const ClassDef> Find(std::string_view name) {
  auto& r = Reg();
  std::lock_guard<std::mutex> g(r.mu);
  auto it = r.classes.find(name);
  return it == r.classes.end() ? nullptr : it->second;
}

// Builds the signature from the runtime values, not from a declaration: ("a", 3) with a Void
// return gives "(Ljava/lang/String;I)V". A null argument has no type of its own and appears as
// "null".
std::string Signature(const JArgs& args, JType ret) {
  std::string s = "(";
  for (auto& a : args) s += a.isNull() ? "null" : a.descriptor();
  s += ")";
  s += TypeDescriptor(ret);
  return s;
}

// Whether an object of class `cls` passes as the type descriptor `desc`.
bool ObjectPassesAs(const JInstance& obj, const std::string& desc) {
  if (desc == "Ljava/lang/Object;" || desc == ClassDescriptor(obj.className())) return true;
  // Looks one level up only: a class passes as the names in its own supers list, so indirect base
  // classes and interfaces have to be listed there too. An unregistered class passes only as
  // itself or Object.
  if (auto def = Find(obj.className()))
    for (auto& s : def->supers)
      if (desc == ClassDescriptor(s)) return true;
  return false;
}

bool ArgMatches(const JValue& a, const std::string& desc) {
  if (a.isNull()) return desc[0] == 'L' || desc[0] == '[';
  switch (a.type()) {
    case JType::Int:
      return desc == "I";
    case JType::Long:
      return desc == "J";
    case JType::Float:
      return desc == "F";
    case JType::Boolean:
      return desc == "Z";
    case JType::String:
      return desc == kStringDesc || desc == "Ljava/lang/Object;";
    case JType::Object:
      return ObjectPassesAs(*a.asObject(), desc);
    default:
      return false;
  }
}

bool RetMatches(const std::string& ret, JType want) {
  switch (want) {
    case JType::Any:
      return true;
    case JType::Object:
      return ret[0] == 'L' || ret[0] == '[';
    default:
      return ret == TypeDescriptor(want);
  }
}

// Returns the first entry that fits, so list order decides between overloads, for example when a
// null argument fits two class types. Entries with a malformed signature are passed over. The
// pointer leads into the list, so the caller must keep the class definition alive while using it.
const JMethodDef* Pick(const std::vector<JMethodDef>& list, const std::string& name, bool anyName, const JArgs& args,
                       JType ret, bool& nameSeen) {
  std::vector<std::string> params;
  std::string r;
  for (auto& m : list) {
    if (!anyName && m.name != name) continue;
    nameSeen = true;
    if (!ParseSignature(m.signature, params, r) || params.size() != args.size()) continue;
    if (!RetMatches(r, ret)) continue;
    bool ok = true;
    for (size_t i = 0; ok && i < args.size(); ++i) ok = ArgMatches(args[i], params[i]);
    if (ok) return &m;
  }
  return nullptr;
}

JavaException NoMethod(const std::string& cls, const std::string& method, const std::string& sig, bool isStatic) {
  return JavaException("java.lang.NoSuchMethodError", std::string("no ") + (isStatic ? "static " : "") +
                                                          "method with name='" + method + "' signature='" + sig +
                                                          "' in class " + ClassDescriptor(cls));
}

// Turns other standard exceptions into a Java RuntimeException, so that Recorded sees them and
// marks the call failed. JavaException is itself a std::runtime_error, so its handler has to come
// first.
JValue Run(const JMethodDef& m, const std::shared_ptr<JInstance>& self, const JArgs& args) {
  try {
    return m.fn(self, args);
  } catch (const JavaException&) {
    throw;
  } catch (const std::exception& e) {
    throw JavaException("java.lang.RuntimeException", e.what());
  }
}

// Runs `body`, marking the record failed when it throws.
template <class F>
JValue Recorded(JCall call, F&& body) {
  // Kept aside because call is moved into the record before body runs.
  JCall::Kind kind = call.kind;
  std::string member = call.member;
  // Recording comes before the body, so an outer call stands ahead of the calls it makes and a
  // call that throws still leaves a trace.
  Record(std::move(call));
  try {
    return body();
  } catch (const JavaException&) {
    MarkLastFailed(kind, member);
    throw;
  }
}

}  // namespace

// --- JavaException, JValue ---------------------------------------------------------------------

JavaException::JavaException(std::string javaClass, std::string message)
    : std::runtime_error(javaClass + ": " + message), javaClass_(std::move(javaClass)), message_(std::move(message)) {}

JValue::JValue(std::shared_ptr<JInstance> obj) {
  // An empty pointer leaves the value null instead of storing an empty object, so isNull is the
  // one test for null.
  if (obj) v_ = std::move(obj);
}
JValue::JValue(const JObject& obj) {
  if (obj.instance()) v_ = obj.instance();
}
JValue::JValue(std::shared_ptr<JProxy> proxy) {
  // The cast to the base pointer is needed because the value stores objects as JInstance pointers.
  if (proxy) v_ = std::shared_ptr<JInstance>(std::make_shared<ProxyInstance>(std::move(proxy)));
}

JType JValue::type() const {
  switch (v_.index()) {
    case 1:
      return JType::Int;
    case 2:
      return JType::Long;
    case 3:
      return JType::Float;
    case 4:
      return JType::Boolean;
    case 5:
      return JType::String;
    default:
      return JType::Object;
  }
}

namespace {
// Raises the error for a failed conversion: null where a value was needed gives
// NullPointerException, a wrong type gives ClassCastException. A string read with asInt ends in
// "Ljava/lang/String; cannot be cast to int".
[[noreturn]] void Cast(const JValue& v, const char* want) {
  if (v.isNull() && std::string_view(want) != "object")
    throw JavaException("java.lang.NullPointerException", std::string("null where ") + want + " expected");
  throw JavaException("java.lang.ClassCastException", v.descriptor() + " cannot be cast to " + want);
}
}  // namespace

int32_t JValue::asInt() const {
  if (auto p = std::get_if<int32_t>(&v_)) return *p;
  Cast(*this, "int");
}
int64_t JValue::asLong() const {
  if (auto p = std::get_if<int64_t>(&v_)) return *p;
  // Widening from int to long is accepted here; the other numeric readers take only their exact
  // type.
  if (auto p = std::get_if<int32_t>(&v_)) return *p;
  Cast(*this, "long");
}
float JValue::asFloat() const {
  if (auto p = std::get_if<float>(&v_)) return *p;
  Cast(*this, "float");
}
bool JValue::asBool() const {
  if (auto p = std::get_if<bool>(&v_)) return *p;
  Cast(*this, "boolean");
}
const std::string& JValue::asString() const {
  if (auto p = std::get_if<std::string>(&v_)) return *p;
  Cast(*this, "java.lang.String");
}
std::optional<std::string> JValue::asOptString() const {
  if (isNull()) return std::nullopt;
  return asString();
}
const std::shared_ptr<JInstance>& JValue::asObject() const {
  // The method returns a reference, so null needs a lasting empty pointer to refer to. Null is a
  // valid result here, unlike in the primitive readers.
  static const std::shared_ptr<JInstance> none;
  if (isNull()) return none;
  if (auto p = std::get_if<std::shared_ptr<JInstance>>(&v_)) return *p;
  Cast(*this, "object");
}

std::string JValue::descriptor() const {
  switch (v_.index()) {
    case 0:
      return "null";
    case 1:
      return "I";
    case 2:
      return "J";
    case 3:
      return "F";
    case 4:
      return "Z";
    case 5:
      return kStringDesc;
    default:
      return ClassDescriptor(std::get<6>(v_)->className());
  }
}

std::string JValue::text() const {
  switch (v_.index()) {
    case 0:
      return "null";
    case 1:
      return std::to_string(std::get<1>(v_));
    case 2:
      return std::to_string(std::get<2>(v_));
    case 3: {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%g", static_cast<double>(std::get<3>(v_)));
      return buf;
    }
    case 4:
      return std::get<4>(v_) ? "true" : "false";
    case 5:
      return "\"" + std::get<5>(v_) + "\"";
    default:
      return std::get<6>(v_)->className();
  }
}

// --- JProxy ------------------------------------------------------------------------------------

JProxy::JProxy(std::string interfaceName) : interface_(std::move(interfaceName)) { JavaBridge::AddHandle(1); }
// A proxy counts as a live handle for its whole life, however many values refer to it.
JProxy::~JProxy() { JavaBridge::AddHandle(-1); }

// Fallback for a proxy that does not handle the method: it fails like a missing Java method.
JValue JProxy::Invoke(const std::string& method, const JArgs& args) {
  throw NoMethod(interface_, method, Signature(args, JType::Any), false);
}

// --- JavaBridge --------------------------------------------------------------------------------

void JavaBridge::RegisterClass(ClassDef def) {
  HookReset();
  auto& r = Reg();
  std::lock_guard<std::mutex> g(r.mu);
  // Copied first, because def is moved from in the next statement while its name is still needed
  // as the key.
  std::string name = def.name;
  r.classes[name] = std::make_shared<const ClassDef>(std::move(def));
}

void JavaBridge::UnregisterClass(std::string_view name) {
  auto& r = Reg();
  std::lock_guard<std::mutex> g(r.mu);
  if (auto it = r.classes.find(name); it != r.classes.end()) r.classes.erase(it);
}

bool JavaBridge::HasClass(std::string_view name) { return Find(name) != nullptr; }

// Runs the installer now and again after each Reset. Classes registered outside an installer are
// gone after a Reset.
void JavaBridge::AddInstaller(std::function<void()> install) {
  HookReset();
  {
    auto& r = Reg();
    std::lock_guard<std::mutex> g(r.mu);
    r.installers.push_back(install);
  }
  // Called without the lock, since an installer that registers classes takes the same
  // non-recursive mutex.
  install();
}

void JavaBridge::Reset() {
  // Lets pending jobs finish first, so they neither lose their classes midway nor add records to
  // the fresh list. On the layer thread itself this returns at once.
  WaitLayerIdle();
  auto& r = Reg();
  std::vector<std::function<void()>> installers;
  {
    std::lock_guard<std::mutex> g(r.mu);
    r.classes.clear();
    r.calls.clear();
    installers = r.installers;
  }
  // Works on a copy, outside the lock, in the order the installers were added, so a later one can
  // replace a class from an earlier one. The handle count is left alone, because handles still
  // held will be released later.
  for (auto& i : installers) i();
}

void JavaBridge::RunOnLayerThread(std::function<void()> work) { Layer().Post(std::move(work)); }
void JavaBridge::WaitLayerIdle() { Layer().Wait(); }
bool JavaBridge::OnLayerThread() { return tOnLayerThread; }

JValue JavaBridge::Invoke(const JValue& target, const std::string& method, const JArgs& args) {
  const auto& obj = target.asObject();
  if (!obj) throw JavaException("java.lang.NullPointerException", "call of " + method + " on null");
  if (auto proxy = std::dynamic_pointer_cast<ProxyInstance>(obj)) {
    return Recorded(JCall{JCall::Kind::Proxy, proxy->className(), method, Signature(args, JType::Any), args}, [&] {
      try {
        return proxy->proxy->Invoke(method, args);
      } catch (const JavaException&) {
        throw;
      } catch (const std::exception& e) {
        throw JavaException("java.lang.RuntimeException", e.what());
      }
    });
  }
  return CallRaw(obj, method, JType::Any, args);
}

std::vector<JCall> JavaBridge::calls() {
  auto& r = Reg();
  std::lock_guard<std::mutex> g(r.mu);
  return std::vector<JCall>(r.calls.begin(), r.calls.end());
}

size_t JavaBridge::callRecordLimit() {
  auto& r = Reg();
  std::lock_guard<std::mutex> g(r.mu);
  return r.limit;
}

void JavaBridge::SetCallRecordLimit(size_t n) {
  auto& r = Reg();
  std::lock_guard<std::mutex> g(r.mu);
  r.limit = n;
  while (r.calls.size() > r.limit) r.calls.pop_front();
}

void JavaBridge::ClearCalls() {
  auto& r = Reg();
  std::lock_guard<std::mutex> g(r.mu);
  r.calls.clear();
}

int JavaBridge::liveHandles() { return Reg().handles.load(); }
void JavaBridge::AddHandle(int delta) { Reg().handles.fetch_add(delta); }

const ClassDef* JavaBridge::FindClassDef(std::string_view name) { return Find(name).get(); }

JValue JavaBridge::CallStaticRaw(const std::string& cls, const std::string& method, JType ret, const JArgs& args) {
  std::string sig = Signature(args, ret);
  return Recorded(JCall{JCall::Kind::CallStatic, cls, method, sig, args}, [&] {
    // def holds the class definition until Run returns, which keeps m valid even if the method
    // replaces its own class.
    auto def = Find(cls);
    if (!def) throw JavaException("java.lang.ClassNotFoundException", cls);
    bool seen = false;
    const JMethodDef* m = Pick(def->staticMethods, method, false, args, ret, seen);
    if (!m) throw NoMethod(cls, method, sig, true);
    return Run(*m, nullptr, args);
  });
}

JValue JavaBridge::CallRaw(const std::shared_ptr<JInstance>& self, const std::string& method, JType ret,
                           const JArgs& args) {
  std::string sig = Signature(args, ret);
  // A null self gets an empty class name and fails inside the recorded body, so a call on a
  // released object still appears in calls().
  std::string cls = self ? self->className() : std::string();
  return Recorded(JCall{JCall::Kind::Call, cls, method, sig, args}, [&] {
    if (!self) throw JavaException("java.lang.NullPointerException", "call of " + method + " on a released object");
    if (auto proxy = std::dynamic_pointer_cast<ProxyInstance>(self)) return proxy->proxy->Invoke(method, args);
    auto def = Find(cls);
    if (!def) throw JavaException("java.lang.ClassNotFoundException", cls);
    bool seen = false;
    const JMethodDef* m = Pick(def->methods, method, false, args, ret, seen);
    if (!m) throw NoMethod(cls, method, sig, false);
    return Run(*m, self, args);
  });
}

JValue JavaBridge::NewRaw(const std::string& cls, const JArgs& args) {
  // As in JNI, a constructor's signature returns void, so definitions must end theirs in "V" to be
  // found. The function itself still has to return the new object.
  std::string sig = Signature(args, JType::Void);
  return Recorded(JCall{JCall::Kind::New, cls, "<init>", sig, args}, [&] {
    auto def = Find(cls);
    if (!def) throw JavaException("java.lang.ClassNotFoundException", cls);
    bool seen = false;
    const JMethodDef* m = Pick(def->constructors, "<init>", true, args, JType::Void, seen);
    if (!m) throw NoMethod(cls, "<init>", sig, false);
    JValue v = Run(*m, nullptr, args);
    if (v.isNull() || v.type() != JType::Object)
      throw JavaException("java.lang.InstantiationException", cls + " constructor made no object");
    return v;
  });
}

JValue JavaBridge::GetStaticRaw(const std::string& cls, const std::string& field, JType type) {
  return Recorded(JCall{JCall::Kind::GetStatic, cls, field, TypeDescriptor(type), {}}, [&] {
    auto def = Find(cls);
    if (!def) throw JavaException("java.lang.ClassNotFoundException", cls);
    JValue v;
    bool found = false;
    {
      std::lock_guard<std::mutex> g(Reg().mu);
      auto it = def->staticFields.find(field);
      if (it != def->staticFields.end()) {
        v = it->second;
        found = true;
      }
    }
    bool typeOk = found && (type == JType::Any ||
                            (v.isNull() ? (type == JType::Object || type == JType::String) : v.type() == type));
    if (!typeOk)
      throw JavaException("java.lang.NoSuchFieldError", "no static field with name='" + field + "' type='" +
                                                            TypeDescriptor(type) + "' in class " +
                                                            ClassDescriptor(cls));
    return v;
  });
}

void JavaBridge::SetStaticRaw(const std::string& cls, const std::string& field, const JValue& v) {
  Recorded(JCall{JCall::Kind::SetStatic, cls, field, v.descriptor(), {v}}, [&] {
    auto& r = Reg();
    std::lock_guard<std::mutex> g(r.mu);
    auto it = r.classes.find(cls);
    if (it == r.classes.end()) throw JavaException("java.lang.ClassNotFoundException", cls);
    // Copies the definition and swaps it in, so calls still holding the old one do not see it
    // change. The field is created if absent, its old type is not checked, and the value lasts
    // until the class is registered again or reset.
    auto copy = std::make_shared<ClassDef>(*it->second);
    copy->staticFields[field] = v;
    it->second = std::move(copy);
    return JValue();
  });
}

// --- JObject -----------------------------------------------------------------------------------

JObject JObject::Adopt(std::shared_ptr<JInstance> obj) {
  JObject o;
  if (obj) {
    o.obj_ = std::move(obj);
    JavaBridge::AddHandle(1);
  }
  return o;
}

JObject::~JObject() { Dispose(); }
JObject::JObject(const JObject& o) : obj_(o.obj_) {
  if (obj_) JavaBridge::AddHandle(1);
}
// A move hands the counted handle over, so the count stays the same and the source ends up empty.
JObject::JObject(JObject&& o) noexcept : obj_(std::move(o.obj_)) { o.obj_.reset(); }
JObject& JObject::operator=(const JObject& o) {
  if (this != &o) {
    // Releases the old handle before taking the new one. The self-assignment test keeps this from
    // dropping the very object being assigned.
    Dispose();
    obj_ = o.obj_;
    if (obj_) JavaBridge::AddHandle(1);
  }
  return *this;
}
JObject& JObject::operator=(JObject&& o) noexcept {
  if (this != &o) {
    Dispose();
    obj_ = std::move(o.obj_);
    o.obj_.reset();
  }
  return *this;
}

const std::string& JObject::className() const {
  static const std::string none;
  return obj_ ? obj_->className() : none;
}

// May be called repeatedly: only a non-empty handle lowers the count, so an explicit Dispose
// followed by the destructor counts once.
void JObject::Dispose() {
  if (obj_) {
    obj_.reset();
    JavaBridge::AddHandle(-1);
  }
}

// --- JClass ------------------------------------------------------------------------------------

JClass::JClass(std::string name) : name_(std::move(name)) {
  // The lookup is recorded and may throw. The handle is counted only after it succeeds, since the
  // destructor does not run for an object whose constructor threw.
  Recorded(JCall{JCall::Kind::FindClass, name_, "", ClassDescriptor(name_), {}}, [&] {
    if (!Find(name_)) throw JavaException("java.lang.ClassNotFoundException", name_);
    return JValue();
  });
  held_ = true;
  JavaBridge::AddHandle(1);
}

JClass::~JClass() { Dispose(); }
JClass::JClass(const JClass& o) : name_(o.name_), held_(o.held_) {
  if (held_) JavaBridge::AddHandle(1);
}
// held_ marks who owns the counted handle, so clearing it in the source keeps its destructor from
// lowering the count a second time.
JClass::JClass(JClass&& o) noexcept : name_(std::move(o.name_)), held_(o.held_) { o.held_ = false; }
JClass& JClass::operator=(const JClass& o) {
  if (this != &o) {
    Dispose();
    name_ = o.name_;
    held_ = o.held_;
    if (held_) JavaBridge::AddHandle(1);
  }
  return *this;
}
JClass& JClass::operator=(JClass&& o) noexcept {
  if (this != &o) {
    Dispose();
    name_ = std::move(o.name_);
    held_ = o.held_;
    o.held_ = false;
  }
  return *this;
}

void JClass::Dispose() {
  if (held_) {
    held_ = false;
    JavaBridge::AddHandle(-1);
  }
}

// Guards use after Dispose. The name stays stored for the message, and since the check comes
// before the recorded call, a use of a released class leaves no record.
const std::string& JClass::checkedName() const {
  if (!held_) throw JavaException("java.lang.NullPointerException", "call on a released class " + name_);
  return name_;
}

void JClass::SetStatic(const std::string& field, const JValue& value) const {
  JavaBridge::SetStaticRaw(checkedName(), field, value);
}

// Looks the class up afresh on each call, so it follows a changed field or a reset. The temporary
// class handle is released on return, and the caller owns the returned object handle. Throws if
// the class is not registered.
JObject CurrentActivity() { return JClass(kPlayerClass).GetStatic<JObject>("currentActivity"); }

}  // namespace engine::phone
