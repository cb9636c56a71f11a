// The Java-style bridge: classes by name, signatures from boxed arguments, fields, construction,
// proxies on the layer's thread, exceptions and handle counts. A small layer of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/core/Engine.h"
#include "engine/phone/Java.h"

namespace {

using namespace engine::phone;

// Registers one hand-written Java class with the bridge, then drives it from the test thread
// through JObject, JClass and JProxy and checks results, thrown JavaExceptions and the bridge's
// call records. InstallTestLayer is added once per process as an installer, and the engine reset
// around each test gives back a fresh class and empty records. Handles are counted across the
// whole bridge, so a test must release its own before TearDown looks. Proxy callbacks run on the
// layer's thread, so a test waits for the layer to go idle before reading what they wrote.
constexpr const char* kCounter = "org.test.Counter";

// The native state behind one Java object. The method bodies cast their JInstance back to this
// type, so every constructor registered for kCounter has to make a Counter.
class Counter : public JInstance {
 public:
  Counter() : JInstance(kCounter) {}
  int value = 0;
};

void InstallTestLayer() {
  ClassDef c;
  c.name = kCounter;
  c.supers = {"org.test.Countable"};
  // Constructor signatures end in V, as in Java, yet the bodies return the new object: that value
  // becomes the instance behind the JObject.
  c.constructors = {
      {"", "()V", [](auto&, const JArgs&) { return JValue(std::shared_ptr<JInstance>(std::make_shared<Counter>())); }},
      {"", "(I)V",
       [](auto&, const JArgs& a) {
         auto c = std::make_shared<Counter>();
         c->value = a[0].asInt();
         return JValue(std::shared_ptr<JInstance>(c));
       }},
  };
  // Captured by value, because the method lambdas live on in the registered class after this
  // function returns. The cast is unchecked and relies on the constructors above.
  auto self = [](const std::shared_ptr<JInstance>& s) { return std::static_pointer_cast<Counter>(s); };
  // Overloads share a name and are told apart by signature alone. A counter at 5 given the long 1
  // becomes 5 + 10 * 1 = 15, where the int overload would give 6.
  c.methods = {
      {"add", "(I)I", [self](auto& s, const JArgs& a) { return JValue(self(s)->value += a[0].asInt()); }},
      // An overload by argument type: a long adds ten times.
      {"add", "(J)I",
       [self](auto& s, const JArgs& a) { return JValue(self(s)->value += 10 * static_cast<int>(a[0].asLong())); }},
      {"label", "(Ljava/lang/String;FZ)Ljava/lang/String;",
       [](auto&, const JArgs& a) {
         // Null is tested before the text is read, so a null String comes out as the word null:
         // (null, 2.0f, false) gives "null/2/false".
         return JValue((a[0].isNull() ? std::string("null") : a[0].asString()) + "/" + a[1].text() + "/" + a[2].text());
       }},
      {"fail", "()V", [](auto&, const JArgs&) -> JValue { throw std::runtime_error("disk full"); }},
      {"boom", "()V",
       [](auto&, const JArgs&) -> JValue { throw JavaException("java.lang.IllegalStateException", "not ready"); }},
      // Hands the listener to the layer's thread, as transfer managers do.
      {"notifyLater", "(Lorg/test/Listener;)V",
       [](auto&, const JArgs& a) {
         // The job may run after this method has returned, so it takes its own copy of the
         // argument. That copy keeps the listener alive until the job is gone.
         JValue l = a[0];
         JavaBridge::RunOnLayerThread([l] { JavaBridge::Invoke(l, "onDone", {JValue("file.bin")}); });
         return JValue();
       }},
      {"same", "(Lorg/test/Countable;)Z", [](auto& s, const JArgs& a) { return JValue(a[0].asObject() == s); }},
  };
  // The int64_t factor makes the product a long, as the J in the signature promises.
  c.staticMethods = {{"twice", "(I)J", [](auto&, const JArgs& a) { return JValue(int64_t{2} * a[0].asInt()); }},
                     {"nothing", "()Ljava/lang/String;", [](auto&, const JArgs&) { return JValue(); }}};
  c.staticFields["LIMIT"] = JValue(int32_t{5});
  c.staticFields["NAME"] = JValue("counter");
  JavaBridge::RegisterClass(std::move(c));
}

class PhoneBridge : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // SetUpTestSuite runs again when the tests are repeated in one process; the flag keeps the
    // installer from being added a second time.
    static bool once = false;
    if (!once) {
      once = true;
      JavaBridge::AddInstaller(&InstallTestLayer);
    }
  }
  void SetUp() override { engine::Engine::Reset(); }
  void TearDown() override {
    // A pending job can still hold a proxy, and proxies count as handles, so the layer has to
    // finish before the count is taken.
    JavaBridge::WaitLayerIdle();
    EXPECT_EQ(JavaBridge::liveHandles(), 0) << "a test left a handle behind";
    engine::Engine::Reset();
  }
};

TEST_F(PhoneBridge, ArgumentTypesPickTheSignatureAndAreRecorded) {
  JObject c(kCounter, 3);
  EXPECT_EQ(c.Call<int>("add", 2), 5);
  EXPECT_EQ(c.Call<int>("add", int64_t{1}), 15);
  EXPECT_EQ(c.Call<std::string>("label", std::string("hp"), 0.5f, true), "hp/0.5/true");
  EXPECT_EQ(c.Call<std::string>("label", JValue::Null(), 2.0f, false), "null/2/false");
  JClass cls(kCounter);
  EXPECT_EQ(cls.CallStatic<int64_t>("twice", 21), 42);

  auto calls = JavaBridge::calls();
  // One construction, four instance calls, one class lookup and one static call. Constructing the
  // JObject leaves no FindClass record of its own.
  ASSERT_EQ(calls.size(), 7u);
  struct Want {
    JCall::Kind kind;
    const char* member;
    const char* signature;
  };
  // An untyped null has no class to name, so its place in the recorded signature reads "null"; the
  // call still finds the label method that takes a String there.
  const Want want[] = {
      {JCall::Kind::New, "<init>", "(I)V"},
      {JCall::Kind::Call, "add", "(I)I"},
      {JCall::Kind::Call, "add", "(J)I"},
      {JCall::Kind::Call, "label", "(Ljava/lang/String;FZ)Ljava/lang/String;"},
      {JCall::Kind::Call, "label", "(nullFZ)Ljava/lang/String;"},
      {JCall::Kind::FindClass, "", "Lorg/test/Counter;"},
      {JCall::Kind::CallStatic, "twice", "(I)J"},
  };
  for (size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(calls[i].kind, want[i].kind);
    EXPECT_EQ(calls[i].className, kCounter);
    EXPECT_EQ(calls[i].member, want[i].member);
    EXPECT_EQ(calls[i].signature, want[i].signature);
    EXPECT_FALSE(calls[i].failed);
  }
  EXPECT_EQ(calls[3].args[0].asString(), "hp");
}

TEST_F(PhoneBridge, FailuresArriveAsJavaExceptionsWithTheirClassAndText) {
  JObject c(kCounter);
  JClass cls(kCounter);
  struct Case {
    const char* what;
    std::function<void()> call;
    const char* javaClass;
    const char* text;
  };
  // The requested result type is part of the lookup: add with an int exists, but asked for as a
  // string it becomes (I)Ljava/lang/String; and matches nothing.
  const Case cases[] = {
      {"missing class", [] { JClass("org.test.Nope"); }, "java.lang.ClassNotFoundException", "org.test.Nope"},
      {"missing method", [&] { c.Call<void>("reset"); }, "java.lang.NoSuchMethodError", "name='reset' signature='()V'"},
      {"wrong argument type", [&] { c.Call<int>("add", 1.5f); }, "java.lang.NoSuchMethodError", "signature='(F)I'"},
      {"wrong result type", [&] { c.Call<std::string>("add", 1); }, "java.lang.NoSuchMethodError",
       "signature='(I)Ljava/lang/String;'"},
      {"static asked on an instance method", [&] { cls.CallStatic<int>("add", 1); }, "java.lang.NoSuchMethodError",
       "no static method"},
      {"plain error in the layer", [&] { c.Call<void>("fail"); }, "java.lang.RuntimeException", "disk full"},
      {"Java exception in the layer", [&] { c.Call<void>("boom"); }, "java.lang.IllegalStateException", "not ready"},
      {"no matching constructor", [] { JObject(kCounter, std::string("x")); }, "java.lang.NoSuchMethodError", "<init>"},
      {"missing field", [&] { cls.GetStatic<int>("MAX"); }, "java.lang.NoSuchFieldError", "MAX"},
      {"field of another type", [&] { cls.GetStatic<int>("NAME"); }, "java.lang.NoSuchFieldError", "NAME"},
      {"released object",
       [&] {
         JObject gone(kCounter);
         gone.Dispose();
         gone.Call<int>("add", 1);
       },
       "java.lang.NullPointerException", "add"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    try {
      k.call();
      ADD_FAILURE() << "no exception";
    } catch (const JavaException& e) {
      EXPECT_EQ(e.javaClass(), k.javaClass);
      // Only a part of the message is compared, since it may say more than the text listed in the
      // case.
      EXPECT_NE(std::string(e.what()).find(k.text), std::string::npos) << e.what();
    }
  }
  // The failed calls are marked in the records.
  int failed = 0;
  for (auto& r : JavaBridge::calls()) failed += r.failed;
  // One failed record for each of the eleven cases. The set-up objects and the constructor in the
  // last case succeed and do not count, so a new case here raises the number by one.
  EXPECT_EQ(failed, 11);
}

TEST_F(PhoneBridge, StaticFieldsNullStringsAndObjectArguments) {
  JClass cls(kCounter);
  EXPECT_EQ(cls.GetStatic<int>("LIMIT"), 5);
  cls.SetStatic("LIMIT", JValue(int32_t{9}));
  // A second JClass sees the 9, so the value belongs to the registered class and not to the handle
  // that wrote it.
  EXPECT_EQ(JClass(kCounter).GetStatic<int>("LIMIT"), 9);
  EXPECT_EQ(cls.GetStatic<std::string>("NAME"), "counter");
  // A null String: empty as text, nullopt when asked for it.
  EXPECT_EQ(cls.CallStatic<std::string>("nothing"), "");
  EXPECT_EQ(cls.CallStatic<std::optional<std::string>>("nothing"), std::nullopt);
  // An object passes as its class, its supers and Object.
  JObject a(kCounter), b(kCounter);
  // The method is declared for org.test.Countable, and a Counter fits through its supers. The body
  // compares identity, so two equal counters are still different objects.
  EXPECT_TRUE(a.Call<bool>("same", a));
  EXPECT_FALSE(a.Call<bool>("same", b));
}

TEST_F(PhoneBridge, HandlesCountCopiesMovesReleasesAndProxies) {
  {
    JObject a(kCounter);
    EXPECT_EQ(JavaBridge::liveHandles(), 1);
    JObject copy = a;  // a new reference
    EXPECT_EQ(JavaBridge::liveHandles(), 2);
    JObject moved = std::move(copy);  // taken over
    EXPECT_EQ(JavaBridge::liveHandles(), 2);
    EXPECT_FALSE(copy.valid());
    moved.Dispose();
    moved.Dispose();  // twice releases once
    EXPECT_EQ(JavaBridge::liveHandles(), 1);
    JClass c(kCounter);
    JClass c2 = c;
    // One for a, since moved is released by now, and one each for c and its copy.
    EXPECT_EQ(JavaBridge::liveHandles(), 3);
    auto p = std::make_shared<JProxy>("org.test.Listener");
    // A proxy counts from its construction, before it is handed to the layer.
    EXPECT_EQ(JavaBridge::liveHandles(), 4);
  }
  EXPECT_EQ(JavaBridge::liveHandles(), 0);
  // A failed lookup holds nothing.
  EXPECT_THROW(JClass("org.test.Nope"), JavaException);
  EXPECT_EQ(JavaBridge::liveHandles(), 0);
}

// Notes what arrived and on which thread. Apart from onLayer the fields are plain, so the test may
// read them only after WaitLayerIdle.
class Listener : public JProxy {
 public:
  Listener() : JProxy("org.test.Listener") {}
  JValue Invoke(const std::string& method, const JArgs& args) override {
    // Unknown methods go to the base class, which answers with the NoSuchMethodError expected
    // below.
    if (method != "onDone") return JProxy::Invoke(method, args);
    file = args.at(0).asString();
    onLayer = JavaBridge::OnLayerThread();
    thread = std::this_thread::get_id();
    return JValue();
  }
  std::string file;
  std::atomic<bool> onLayer{false};
  std::thread::id thread;
};

TEST_F(PhoneBridge, ProxiesAreCalledOnTheLayersThreadAndHeldUntilItLetsGo) {
  JObject c(kCounter);
  auto listener = std::make_shared<Listener>();
  c.Call<void>("notifyLater", listener);
  JavaBridge::WaitLayerIdle();
  EXPECT_EQ(listener->file, "file.bin");
  EXPECT_TRUE(listener->onLayer);
  EXPECT_NE(listener->thread, std::this_thread::get_id());
  EXPECT_FALSE(JavaBridge::OnLayerThread());
  auto calls = JavaBridge::calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back().kind, JCall::Kind::Proxy);
  EXPECT_EQ(calls.back().className, "org.test.Listener");
  EXPECT_EQ(calls.back().member, "onDone");
  // A method the proxy does not implement reaches the layer as NoSuchMethodError.
  EXPECT_THROW(JavaBridge::Invoke(JValue(listener), "onFail", {}), JavaException);
  // The layer's job has let go of its copy: only the test's reference remains.
  EXPECT_EQ(listener.use_count(), 1);
}

TEST_F(PhoneBridge, ResetEmptiesTheRecordsAndRegistersTheLayerAgain) {
  JClass(kCounter).SetStatic("LIMIT", JValue(int32_t{1}));
  JavaBridge::UnregisterClass("org.test.Counter");
  EXPECT_FALSE(JavaBridge::HasClass(kCounter));
  engine::Engine::Reset();
  // Checked before the next JClass, whose lookup would itself add a record.
  EXPECT_TRUE(JavaBridge::calls().empty());
  // LIMIT was set to 1 and the class then removed; 5 can only come from the installer having run
  // again.
  EXPECT_EQ(JClass(kCounter).GetStatic<int>("LIMIT"), 5);
}

// A long run makes hundreds of thousands of calls: the record keeps the last ones, secrets masked.
TEST_F(PhoneBridge, TheRecordIsBoundedAndMasksSecrets) {
  EXPECT_EQ(JavaBridge::callRecordLimit(), JavaBridge::kDefaultCallRecordLimit);
  JavaBridge::SetCallRecordLimit(50);
  {
    JObject c(kCounter, 0);
    for (int i = 0; i < 20000; ++i) c.Call<int>("add", 1);
    EXPECT_EQ(c.Call<std::string>("label", JValue::Secret("cloud-secret-key"), 1.0f, true),
              "cloud-secret-key/1/true");  // the layer gets the value itself
  }
  auto calls = JavaBridge::calls();
  // 1 construction + 20000 adds + 1 label make 20002 calls; the last 50 are 49 adds and the label
  // call.
  ASSERT_EQ(calls.size(), 50u);
  EXPECT_EQ(calls.back().member, "label");
  ASSERT_EQ(calls.back().args.size(), 3u);
  EXPECT_EQ(calls.back().args[0].text(), "\"***\"");
  for (const auto& c : calls)
    for (const auto& a : c.args) EXPECT_EQ(a.text().find("cloud-secret-key"), std::string::npos);
  // The test begins by expecting the default limit, so the setting is put back before it ends.
  JavaBridge::SetCallRecordLimit(JavaBridge::kDefaultCallRecordLimit);
}

}  // namespace
