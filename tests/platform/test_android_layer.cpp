// The Android layer as the framework reaches it: every call with its class, method and argument
// types; every message on the main thread, a frame after the call; proxy calls from the layer's
// threads handed to the main thread; every layer reference released at quit.
#include <functional>

#include "engine/core/MessageRegistry.h"
#include "platform/DeviceUtils.h"
#include "platform/SDKCallBack.h"
#include "tests/platform/platform_fixture.h"

namespace {

using namespace platformtest;
using engine::phone::JArgs;
using engine::phone::JavaBridge;
using engine::phone::JCall;
using engine::phone::JClass;
using engine::phone::JObject;
using engine::phone::JValue;
namespace ph = engine::phone;

constexpr const char* S = "Ljava/lang/String;";
// Builds a JNI method signature with no separators between parameters: Sig({S, "I"}, "V") gives
// "(Ljava/lang/String;I)V".
std::string Sig(std::initializer_list<const char*> params, const char* ret) {
  std::string s = "(";
  for (auto p : params) s += p;
  return s + ")" + ret;
}

class AndroidLayerCalls : public PlatformTest {};

// Runs each row alone against a cleared call record and compares the single call it leaves. A
// changed C++ argument type shows up as a different signature, which on a real device would mean
// that the Java method is not found.
TEST_F(AndroidLayerCalls, EveryCallUsesItsClassMethodAndArgumentTypes) {
  auto& w = sdk();
  // CopyStreamingAssets is called on the Android implementation itself, so the test needs the
  // concrete type behind the interface.
  auto* android = dynamic_cast<emberlyn::SDK::SDKInterfaceAndroid*>(&w.iface());
  ASSERT_NE(android, nullptr);
  // Fetched before the loop and shared by the WeChat and web-payment rows, which call the activity
  // directly.
  JObject activity = ph::CurrentActivity();
  // `call` makes the call, and the other fields say what the layer must have recorded. Rows that
  // leave `args` empty have only class, method and signature compared.
  struct Row {
    std::function<void()> call;
    const char* cls;
    const char* member;
    std::string signature;
    std::vector<std::string> args;  // texts of the recorded arguments, when checked
  };
  const char* common = ph::kCommonSdkClass;
  const char* act = ph::kActivityClass;
  // The proxy must be passed under its interface type, not under a type of its own, or the
  // transfer methods would not match.
  const std::string L = "Lcom/Tovask/game/cos/ITransferListener;";
  // Empty until the "<init>" row assigns it. The three transfer rows after that one use it, so
  // their order in the table matters.
  JObject cos;
  auto listener = std::make_shared<ph::JProxy>(ph::kTransferListenerInterface);
  // The C++ and Java names do not always pair up: IsHadLogin is answered by getUserName, and
  // IsUseSDKExit by isHaveThirdPartyExit. String arguments are recorded in quotes, and the key
  // passed to the two payment calls is recorded as "***".
  const Row rows[] = {
      {[&] { w.AppId(); }, common, "getAppId", "()I"},
      {[&] { w.Channel(); }, common, "getChannel", "()I"},
      {[&] { w.GetAppVersion(); }, common, "getAppVersion", "()I"},
      {[&] { w.iface().GetBatteryAndNetState(); }, common, "getBatteryAndNetState", "()I"},
      {[&] { w.iface().GetProgress(); }, common, "getProgress", "()I"},
      {[&] { w.udid(); }, common, "getGameUDID", "()Ljava/lang/String;"},
      {[&] { w.MacAddr(); }, common, "getMacAddress", "()Ljava/lang/String;"},
      {[&] { w.GetImei(); }, common, "getImei", "()Ljava/lang/String;"},
      {[&] { w.IsHadLogin(); }, common, "getUserName", "()Ljava/lang/String;"},
      {[&] { w.ChannelName(); }, common, "getChannelName", "()Ljava/lang/String;"},
      {[&] { w.model(); }, common, "getModel", "()Ljava/lang/String;"},
      {[&] { w.GetSystemVersion(); }, common, "getSystemVersion", "()Ljava/lang/String;"},
      {[&] { w.GetKeyStringValue("CHANNEL_KEY"); },
       common,
       "tryGetApplicationMetaDataStringValue",
       Sig({S}, S),
       {"\"CHANNEL_KEY\""}},
      {[&] { w.IsUseSDKLogin(); }, common, "IsUseSDKLogin", "()Z"},
      {[&] { w.IsUseSDKExit(); }, common, "isHaveThirdPartyExit", "()Z"},
      {[&] { w.Login(); }, common, "doLogin", "()V"},
      {[&] { w.LoginQQ(); }, common, "doLoginQQ", "()V"},
      {[&] { w.LoginWechat(); }, common, "doLoginWeChat", "()V"},
      {[&] { w.LoginVisitor(); }, common, "doLoginVisitor", "()V"},
      {[&] { w.Logout(); }, common, "doLogout", "()V"},
      {[&] { w.ExitGame(); }, common, "doExit", "()V"},
      {[&] { w.RestartApplication(); }, common, "restartApplication", "()V"},
      {[&] { w.iface().Install(); }, common, "InstallApk", "()V"},
      {[&] { w.Pay("u1", 7, 6.5f, "order-1", "https://n", "pk", "Gems", "60", "10.0.0.1"); },
       common,
       "pay",
       Sig({S, "I", "F", S, S, S, S, S, S}, "V"),
       {"\"u1\"", "7", "6.5", "\"order-1\"", "\"https://n\"", "\"***\"", "\"Gems\"", "\"60\"", "\"10.0.0.1\""}},
      {[&] { w.CustomPay("alipay", "u1", 7, 6.5f, "order-2", "https://n", "pk", "Gems", "60", "10.0.0.1"); },
       common,
       "CustomPay",
       Sig({S, S, "I", "F", S, S, S, S, S, S}, "V"),
       {"\"alipay\"", "\"u1\"", "7", "6.5", "\"order-2\"", "\"https://n\"", "\"***\"", "\"Gems\"", "\"60\"",
        "\"10.0.0.1\""}},
      {[&] { w.ReportBI("level_up", "{\"lv\":3}"); }, common, "reportBI", Sig({S, S}, "V")},
      {[&] {
         // The list is read as key and value in turn, and the type is added last: {"roleId", "42"}
         // with type 2 becomes "roleId:42,type:2".
         w.SubmitExtraData(2, std::vector<std::string>{"roleId", "42"});
       },
       common,
       "submitExtraData",
       Sig({S}, "V"),
       {"\"roleId:42,type:2\""}},
      {[&] { android->CopyStreamingAssets("/no/src", "/no/dst"); }, common, "copyStreamingAssets", Sig({S, S}, "Z")},
      {[&] { w.ShowCustomerService(true); }, common, "showCustomerServiceSystem", "(Z)V", {"true"}},
      {[&] { w.UpdateAndroidAPK("https://apk"); }, common, "UpdateAndroidAPK", Sig({S}, "V")},
      {[&] { emberlyn::ClipBoardUtils::CopyTextToClipboard("copied"); },
       act,
       "CopyTextToClipboard",
       Sig({S}, "V"),
       {"\"copied\""}},
      {[&] { activity.Call<void>("RegisterWx", std::string("wx-app"), std::string("WxSdkMgr")); }, act, "RegisterWx",
       Sig({S, S}, "V")},
      {[&] { activity.Call<void>("LoginWx"); }, act, "LoginWx", "()V"},
      {[&] { activity.Call<void>("ShareWxNet", std::string("t"), std::string("c"), std::string("u"), false); }, act,
       "ShareWxNet", Sig({S, S, S, "Z"}, "V")},
      {[&] {
         activity.Call<void>("ShareScreenImageToWx", std::string("/i.png"), std::string("t"), std::string("c"), true);
       },
       act, "ShareScreenImageToWx", Sig({S, S, S, "Z"}, "V")},
      {[&] {
         activity.Call<void>("PayToWx", std::string("a"), std::string("m"), std::string("p"), std::string("n"),
                             std::string("t"), std::string("s"));
       },
       act, "PayToWx", Sig({S, S, S, S, S, S}, "V")},
      {[&] { activity.Call<void>("InitPayManager", std::string("app"), std::string("PayManager")); }, act,
       "InitPayManager", Sig({S, S}, "V")},
      {[&] { activity.Call<void>("StartWapPay", std::string("o-9"), std::string("Gems"), 600, std::string("nil")); },
       act, "StartWapPay", Sig({S, S, "I", S}, "V")},
      {[&] { cos = JObject(ph::kCosManagerClass, activity, std::string("ap-east")); }, ph::kCosManagerClass, "<init>",
       Sig({"Lcom/Tovask/game/PlayerActivity;", S}, "V")},
      {[&] {
         // The two times are int64_t so that they map to J. A plain int, like the 600 given to
         // StartWapPay, maps to I.
         cos.Call<void>("CreateCosService", std::string("id"), std::string("key"), std::string("tok"), int64_t{200},
                        int64_t{100});
       },
       ph::kCosManagerClass, "CreateCosService", Sig({S, S, S, "J", "J"}, "V")},
      {[&] { cos.Call<void>("StartUpload", std::string("b"), std::string("r/a"), std::string("/l/a"), listener); },
       ph::kCosManagerClass, "StartUpload", Sig({S, S, S, L.c_str()}, "V")},
      {[&] {
         // Takes one string more than StartUpload, because the local folder and the local file
         // name are passed apart.
         cos.Call<void>("StartDownload", std::string("b"), std::string("r/a"), std::string("/l"), std::string("a_temp"),
                        listener);
       },
       ph::kCosManagerClass, "StartDownload", Sig({S, S, S, S, L.c_str()}, "V")},
      {[&] { emberlyn::DeviceIdUtils::GetDeviceId(); }, ph::kDeviceIdHelperClass, "getUniquePsuedoID",
       "()Ljava/lang/String;"},
      {[&] { emberlyn::DeviceVersionUtils::GetAndoridVersionString(); }, ph::kAndroidUtilsClass,
       "GetAndroidVersionString", "()Ljava/lang/String;"},
      {[&] { emberlyn::EmulatorUtils::IsEmulator(); }, ph::kEmulatorUtilsClass, "IsEmulator", "()Z"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.member);
    JavaBridge::WaitLayerIdle();  // a transfer's answer on the layer thread belongs to its own row
    // Cleared only after the wait, so that a late answer from the previous row cannot land in this
    // row's record.
    JavaBridge::ClearCalls();
    row.call();
    // The call itself is the last one that is neither a class lookup, a field read nor an answer the
    // layer's threads give through a proxy.
    std::vector<JCall> made;
    for (auto& c : JavaBridge::calls())
      if (c.kind != JCall::Kind::FindClass && c.kind != JCall::Kind::GetStatic && c.kind != JCall::Kind::Proxy)
        made.push_back(c);
    // Exactly one call is allowed, so a wrapper that also asks the layer for something else fails
    // here.
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].className, row.cls);
    EXPECT_EQ(made[0].member, row.member);
    EXPECT_EQ(made[0].signature, row.signature);
    EXPECT_FALSE(made[0].failed);
    if (!row.args.empty()) {
      std::vector<std::string> texts;
      // Compares the recorded texts, so 6.5f must read as 6.5 and true as "true".
      for (auto& a : made[0].args) texts.push_back(a.text());
      EXPECT_EQ(texts, row.args);
    }
  }
  EXPECT_FALSE(log.Contains(engine::LogType::Error, "Exception"));
  // These handles belong to the test, so it gives them up itself before the fixture counts what is
  // left.
  cos.Dispose();
  activity.Dispose();
  // The transfer rows pass `listener` to the layer's thread. The wait lets that work end before
  // the last local reference goes.
  JavaBridge::WaitLayerIdle();
  listener.reset();
  // Drops the layer references that the framework keeps between calls.
  emberlyn::SDK::ReleasePlatformHandles();
}

// Every message the common SDK sends to "SDKCallBack" reaches the scripts' handler with its text,
// on the main thread at the next frame.
TEST_F(AndroidLayerCalls, EveryMessageReachesTheScriptsHandlerWithItsText) {
  Listen();
  // `message` and `text` are what the layer sends; `want` is what the scripts' handler should
  // record.
  struct Row {
    const char* message;
    const char* text;
    Answer want;  // method empty: nothing reaches the handlers
  };
  // Three rows differ from a plain pass-through. Pasted text goes to the clipboard handler,
  // recorded as "<paste>". Progress "512:1024" is divided and reaches the scripts as "0.50".
  // OnSendGameStep is accepted but not passed on.
  const Row rows[] = {
      {"OnSDKLoginSuccess", "userid:a1,token:t1", {"OnSDKLoginSuccess", "userid:a1,token:t1"}},
      {"OnSDKLoginFailed", "no network", {"OnSDKLoginFailed", "no network"}},
      {"OnSDKLogout", "ok", {"OnSDKLogout", "ok"}},
      {"OnSDKLoginCancel", "", {"OnSDKLoginCancel", ""}},
      {"OnSDKSwitchAccountSuccess", "userid:b2,token:t2", {"OnSDKSwitchAccountSuccess", "userid:b2,token:t2"}},
      {"OnPaySuccess", "order-1", {"OnPaySuccess", "order-1"}},
      {"OnPayFailed", "order-2 declined", {"OnPayFailed", "order-2 declined"}},
      {"OnPayCancel", "order-3", {"OnPayCancel", "order-3"}},
      {"OnAppEvent", "{\"evt\":\"resume\"}", {"OnAppEvent", "{\"evt\":\"resume\"}"}},
      {"OnPasteboardCB", "粘贴的文字", {"<paste>", "粘贴的文字"}},
      {"OnDownLoadApkProgress", "512:1024", {"OnDownLoadApkProgress", "0.50"}},
      {"OnSendGameStep", "12", {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.message);
    // Starts each row empty, so the answer at index 0 belongs to this message.
    answers.clear();
    ph::AndroidLayer::SendToGame(row.message, row.text);
    EXPECT_TRUE(answers.empty()) << "delivered before the next frame";
    Frames();
    if (row.want.method.empty()) {
      EXPECT_TRUE(answers.empty());
      continue;
    }
    // Must stop on an empty list, because the next lines read the first element.
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], row.want);
    EXPECT_TRUE(answers[0].mainThread);
  }
  // Covers OnSendGameStep too: it reaches no handler, yet the object has a method that receives
  // it.
  EXPECT_FALSE(log.Contains(engine::LogType::Warning, "has no receiver"));
  // AppQuit quits the application whatever its text.
  ph::AndroidLayer::SendToGame("AppQuit", "ignored");
  // Sending only queues the message, so quitting is not requested until the next frame delivers
  // it. That same frame also stops the engine.
  EXPECT_FALSE(engine::Application::quitRequested());
  engine::Engine::Get().Frame();
  EXPECT_TRUE(engine::Engine::Get().stopped());
}

// The layer's answers to the framework's calls come one frame after the call.
TEST_F(AndroidLayerCalls, AnswersArriveOnTheMainThreadOneFrameAfterTheCall) {
  Listen();
  // `setup` changes the simulated device's script before `call` runs, and `want` lists all the
  // answers expected in the next frame.
  struct Row {
    const char* what;
    std::function<void()> setup;
    std::function<void(emberlyn::SDK::SDKWrapper&)> call;
    std::vector<Answer> want;
  };
  // Payment answers carry the order id as their text whatever the outcome, so the method name
  // alone tells success, failure and cancelling apart.
  const Row rows[] = {
      {"login succeeds",
       [] {},
       [](auto& w) { w.Login(); },
       {{"OnSDKLoginSuccess", "userid:emberlyn01,token:7f3a9c2d11e0"}}},
      {"login fails",
       [] { script().login = ph::LoginAnswer::Failed; },
       [](auto& w) { w.LoginQQ(); },
       {{"OnSDKLoginFailed", "login failed: network error"}}},
      {"login is cancelled",
       [] { script().login = ph::LoginAnswer::Cancelled; },
       [](auto& w) { w.LoginVisitor(); },
       {{"OnSDKLoginCancel", "user cancelled"}}},
      {"logout", [] {}, [](auto& w) { w.Logout(); }, {{"OnSDKLogout", "ok"}}},
      {"payment",
       [] {},
       [](auto& w) { w.Pay("u", 1, 0.99f, "order-77", "n", "secret-pay-key", "Gems", "v", "ip"); },
       {{"OnPaySuccess", "order-77"}}},
      {"payment declined",
       [] { script().pay = ph::PayAnswer::Failed; },
       [](auto& w) { w.CustomPay("card", "u", 1, 0.99f, "order-78", "n", "k", "Gems", "v", "ip"); },
       {{"OnPayFailed", "order-78"}}},
      {"payment cancelled",
       [] { script().pay = ph::PayAnswer::Cancelled; },
       [](auto& w) { w.Pay("u", 1, 0.99f, "order-79", "n", "k", "Gems", "v", "ip"); },
       {{"OnPayCancel", "order-79"}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // Back to the default script before the row's own setup, or a failed login would carry over
    // into the rows after it.
    script() = ph::AndroidScript{};
    row.setup();
    answers.clear();
    row.call(sdk());
    // No frame runs between the call and this read, so it is the frame the call was made in.
    int called = engine::Time::frameCount();
    EXPECT_TRUE(answers.empty());
    Frames();
    // Answer equality ignores the frame and the thread, which is why the loop below checks both.
    EXPECT_EQ(answers, row.want);
    for (auto& a : answers) {
      EXPECT_EQ(a.frame, called + 1);
      EXPECT_TRUE(a.mainThread);
    }
  }
  // The first payment row passes this key; it must not show up in any log line.
  EXPECT_FALSE(log.Contains("secret-pay-key"));
}

TEST_F(AndroidLayerCalls, ApkDownloadProgressComesOneStepPerFrame) {
  Listen();
  // Each pair is bytes done and bytes in total, so the steps read 0.00, 512 / 2048 = 0.25 and
  // 1.00.
  script().apkProgress = {{0, 2048}, {512, 2048}, {2048, 2048}};
  sdk().UpdateAndroidAPK("https://example.invalid/game.apk");
  int called = engine::Time::frameCount();
  // One frame more than there are steps, so that an extra message would show up in the count
  // below.
  Frames(4);
  ASSERT_EQ(answers.size(), 3u);
  const char* want[] = {"0.00", "0.25", "1.00"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(answers[i].method, "OnDownLoadApkProgress");
    EXPECT_EQ(answers[i].text, want[i]);
    // The first step comes in the frame after the call and the others in the two frames after it.
    EXPECT_EQ(answers[i].frame, called + 1 + i);
  }
}

// The WeChat and web-payment answers go to the object names given at registration.
class NamedReceiver : public engine::Component {
 public:
  // Each handler adds its own prefix, so the list shows which method ran, with what text and in
  // what order.
  std::vector<std::string> got;
  void OnWxLoginResult(const std::string& t) { got.push_back("wx-login " + t); }
  void OnWxShareResult(const std::string& t) { got.push_back("wx-share " + t); }
  void OnPaySuccess(const std::string& t) { got.push_back("pay-ok " + t); }
  void OnPayFail(const std::string& t) { got.push_back("pay-fail " + t); }
};

TEST_F(AndroidLayerCalls, WeChatAndWebPaymentAnswersGoToTheirNamedObjects) {
  using engine::MessageRegistry;
  // Messages arrive by name, so each name has to be tied to a member function before one is
  // delivered.
  MessageRegistry::Register<NamedReceiver>("OnWxLoginResult", &NamedReceiver::OnWxLoginResult);
  MessageRegistry::Register<NamedReceiver>("OnWxShareResult", &NamedReceiver::OnWxShareResult);
  MessageRegistry::Register<NamedReceiver>("OnPaySuccess", &NamedReceiver::OnPaySuccess);
  MessageRegistry::Register<NamedReceiver>("OnPayFail", &NamedReceiver::OnPayFail);
  // The object names must equal the strings passed to RegisterWx and InitPayManager below, as the
  // layer addresses its answers by them.
  auto* wx = engine::GameObject::Create("WxSdkMgr")->AddComponent<NamedReceiver>();
  auto* pay = engine::GameObject::Create("PayManager")->AddComponent<NamedReceiver>();
  {
    // The inner block lets go of the activity reference before the frame runs; answers already
    // queued do not depend on it.
    JObject activity = ph::CurrentActivity();
    activity.Call<void>("RegisterWx", std::string("wx-app"), std::string("WxSdkMgr"));
    activity.Call<void>("LoginWx");
    activity.Call<void>("ShareWxNet", std::string("t"), std::string("c"), std::string("u"), true);
    activity.Call<void>("InitPayManager", std::string("app"), std::string("PayManager"));
    activity.Call<void>("StartWapPay", std::string("o-1"), std::string("Gems"), 600, std::string("nil"));
    // Changed between two payments that are both still undelivered. o-1 is nevertheless reported
    // as paid, so the outcome is fixed when the payment starts, not when its answer arrives.
    script().webPaySucceeds = false;
    activity.Call<void>("StartWapPay", std::string("o-2"), std::string("Gems"), 600, std::string("nil"));
  }
  Frames();
  EXPECT_EQ(wx->got, (std::vector<std::string>{"wx-login {\"errCode\":0,\"code\":\"wx-code-0001\"}",
                                               "wx-share {\"errCode\":0}"}));
  // Both answers come in the same frame and keep the order of the calls.
  EXPECT_EQ(pay->got, (std::vector<std::string>{"pay-ok o-1", "pay-fail o-2"}));
}

// A listener in the style of the cloud-save adapter: the layer calls it on its own thread and it
// hands each result to the main thread through the application object's queue.
class QueueingListener : public ph::JProxy {
 public:
  QueueingListener() : JProxy(ph::kTransferListenerInterface) {}
  std::function<void(std::string, bool)> onResult;
  // Runs on the layer's thread, so it only gathers values and queues an action. The callback
  // itself runs later, when the application object empties its queue on the main thread.
  JValue Invoke(const std::string& method, const JArgs& args) override {
    // Read here because inside the queued action the same question would be asked on the main
    // thread.
    bool onLayer = JavaBridge::OnLayerThread();
    std::string file = args.at(0).asString();
    // The action gets copies of the callback and the file name, so it does not need the listener
    // or the arguments to be alive when it runs.
    auto cb = onResult;
    emberlyn::AppBehaviour::QueueAction([cb, file, onLayer] { cb(file, onLayer); });
    return JValue();
  }
};

class RecordingBackend : public ph::CosBackend {
 public:
  // Reports success for each transfer without moving a file, and notes whether the session details
  // given to CreateCosService arrived.
  void Start(const ph::CosSession& s, const ph::CosTransfer& t) override {
    sessionReady = s.serviceCreated && s.secretKey == "key";
    // Copied because the work on the layer's thread runs apart from this call and cannot rely on
    // the reference `t`.
    JValue l = t.listener;
    // An upload is reported under its remote path, a download under its local name, so the
    // download below answers with "a_temp".
    std::string name = t.upload ? t.remotePath : t.localName;
    JavaBridge::RunOnLayerThread([l, name] { JavaBridge::Invoke(l, "OnSuccess", {JValue(name)}); });
  }
  bool sessionReady = false;
};

TEST_F(AndroidLayerCalls, ProxyCallsFromTheLayersThreadReachTheMainThreadThroughTheQueue) {
  // The queue belongs to this component: without it in the scene, nothing would run the queued
  // results.
  engine::GameObject::Create("App")->AddComponent<emberlyn::AppBehaviour>();
  Frames();
  struct Got {
    std::string file;
    bool calledOnLayer;
    bool ranOnMain;
  };
  std::vector<Got> got;
  auto listener = std::make_shared<QueueingListener>();
  // Changes `got` on the main thread only, inside a frame, so the list needs no lock.
  listener->onResult = [&](std::string file, bool onLayer) {
    got.push_back({file, onLayer, std::this_thread::get_id() == mainThread});
  };
  auto backend = std::make_shared<RecordingBackend>();
  {
    JObject activity = ph::CurrentActivity();
    JObject cos(ph::kCosManagerClass, activity, std::string("ap-east"));
    // The default backend has no object store: the file fails, from the layer's thread.
    cos.Call<void>("StartUpload", std::string("b"), std::string("saves/a"), std::string("/data/a"), listener);
    // Swapped in after the upload has started, so the failure comes from the default backend and
    // the download's success from this one.
    ph::AndroidLayer::SetCosBackend(backend);
    cos.Call<void>("CreateCosService", std::string("id"), std::string("key"), std::string("tok"), int64_t{2},
                   int64_t{1});
    cos.Call<void>("StartDownload", std::string("b"), std::string("saves/a"), std::string("/data"),
                   std::string("a_temp"), listener);
  }
  // After the wait both results are in the queue and none has run, which makes the empty check
  // below certain rather than a matter of timing.
  JavaBridge::WaitLayerIdle();
  EXPECT_TRUE(got.empty()) << "ran before the main thread's queue drain";
  Frames();
  ASSERT_EQ(got.size(), 2u);
  // The failed upload is named by its local path, "/data/a", not by its remote one.
  EXPECT_EQ(got[0].file, "/data/a");
  EXPECT_EQ(got[1].file, "a_temp");
  for (auto& g : got) {
    EXPECT_TRUE(g.calledOnLayer);
    EXPECT_TRUE(g.ranOnMain);
  }
  EXPECT_TRUE(backend->sessionReady);
  auto calls = JavaBridge::calls();
  int proxyCalls = 0;
  for (auto& c : calls)
    if (c.kind == JCall::Kind::Proxy) {
      ++proxyCalls;
      EXPECT_FALSE(c.failed);
    }
  // One proxy call for each transfer: the upload's failure and the download's success.
  EXPECT_EQ(proxyCalls, 2);
  // No secret in any log line.
  EXPECT_FALSE(log.Contains("key"));
  // Takes the recording backend out of the layer, so that it does not serve later transfers.
  ph::AndroidLayer::SetCosBackend(nullptr);
}

TEST_F(AndroidLayerCalls, EveryLayerReferenceIsReleasedAtQuit) {
  engine::GameObject::Create("App")->AddComponent<emberlyn::AppBehaviour>();
  Frames();
  Listen();
  // This call and the next two make the framework take references through three routes: the common
  // SDK, the current activity and the emulator class.
  sdk().Login();
  emberlyn::ClipBoardUtils::CopyTextToClipboard("x");
  EXPECT_FALSE(emberlyn::EmulatorUtils::IsEmulator());
  EXPECT_EQ(ph::AndroidLayer::clipboard(), "x");
  // Shows that references really are held at this point; otherwise the zero at the end would prove
  // nothing.
  EXPECT_GE(JavaBridge::liveHandles(), 3);
  // Delivers the login answer first, so no message is waiting when the engine quits.
  Frames();
  engine::Application::Quit();
  // Quit is only a request; the engine stops in the frame that follows.
  Frames();
  ASSERT_TRUE(engine::Engine::Get().stopped());
  // Checked before TearDown resets the engine, so it is quitting itself that must have released
  // them.
  EXPECT_EQ(JavaBridge::liveHandles(), 0);
}

}  // namespace
