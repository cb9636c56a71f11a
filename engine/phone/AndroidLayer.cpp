/*
 * Emulates the Android side of the game: it registers Java classes with JavaBridge whose methods
 * read a scripted device, note requests and send scripted answers back. Install adds the installer
 * and reset hook once; RegisterAll then builds the classes. A call passes through M, which may
 * throw as scripted, into a handler that works on the shared State under its recursive mutex and
 * often answers through SendTo. Storage transfers take another path, through a replaceable
 * CosBackend that reports to a listener.
 */
#include "engine/phone/AndroidLayer.h"

#include <filesystem>
#include <mutex>

#include "engine/core/Engine.h"

namespace engine::phone {

namespace {

constexpr const char* S = "Ljava/lang/String;";

// Builds a JNI method signature: Sig({S, "I"}, "V") gives (Ljava/lang/String;I)V.
std::string Sig(std::initializer_list<const char*> params, const char* ret) {
  std::string s = "(";
  for (auto p : params) s += p;
  return s + ")" + ret;
}

// Turns a dotted class name into a JNI type descriptor: android.app.Activity becomes
// Landroid/app/Activity; with the closing semicolon.
std::string Desc(const char* cls) {
  std::string d = "L";
  for (const char* c = cls; *c; ++c) d += *c == '.' ? '/' : *c;
  return d + ";";
}

ClassDef Named(const char* name) {
  ClassDef c;
  c.name = name;
  return c;
}

// The Java object behind a CosManager, with a session of its own, so two managers can hold
// different credentials and end points.
class CosInstance : public JInstance {
 public:
  CosInstance() : JInstance(kCosManagerClass) {}
  CosSession session;
};

// The default transfer backend: no object store, every file fails.
class NoCosBackend : public CosBackend {
 public:
  void Start(const CosSession&, const CosTransfer& t) override {
    // The name and listener are copied out because the task may run after Start has returned, when
    // the reference t may no longer be valid. An upload is identified by its full path, a download
    // by its local name.
    std::string file = t.upload ? t.localFullPath : t.localName;
    JValue listener = t.listener;
    JavaBridge::RunOnLayerThread([listener, file] {
      try {
        JavaBridge::Invoke(listener, "OnError", {JValue(file), JValue("no object store configured")});
      } catch (const JavaException&) {
        // A listener without OnError: the layer drops the result, as the phone's would.
      }
    });
  }
};

// What the emulated phone remembers, shared by the handlers and AndroidLayer's accessors. The
// mutex is recursive because handlers hold it while sending a message, and a receiver may call
// back into the layer on the same thread.
struct State {
  std::recursive_mutex mu;
  AndroidDevice device;
  AndroidScript script;
  std::string clipboard;
  std::string userName;   // set by a successful login
  std::string wxObject;   // RegisterWx
  std::string payObject;  // InitPayManager
  std::vector<std::string> extraData, bi, requests;
  std::shared_ptr<CosBackend> backend;
  std::shared_ptr<JInstance> activity, common;
  bool installed = false;
};

State& St() {
  // Created on first use and left allocated, so late callers during shutdown still find it.
  static State* s = new State();
  return *s;
}

void MaybeThrow(const std::string& method) {
  auto& s = St();
  std::lock_guard<std::recursive_mutex> g(s.mu);
  // Matches on the bare method name without class or signature, so one entry affects methods of
  // that name in the different classes.
  if (s.script.throwing.count(method))
    throw JavaException("java.lang.RuntimeException", method + " failed in the layer");
}

// A method that may be scripted to throw.
JMethodDef M(std::string name, std::string sig, std::function<JValue(const JArgs&)> fn) {
  // Copied before name is moved into the definition, since the wrapper needs it at call time for
  // the scripted check. That check runs before fn, so a throwing method leaves no side effects.
  std::string n = name;
  return JMethodDef{std::move(name), std::move(sig),
                    [n, fn = std::move(fn)](const std::shared_ptr<JInstance>&, const JArgs& a) {
                      MaybeThrow(n);
                      return fn(a);
                    }};
}

void SendTo(const std::string& object, const std::string& method, const std::string& text) {
  // No receiver has been registered yet, so the message is dropped; LoginWx before RegisterWx ends
  // here, for instance.
  if (object.empty()) return;
  Engine::Get().SendMessage(object, method, text);
}

// Shared by the four login methods, which therefore give the same scripted answer. Failure,
// cancellation and None leave the stored user name as it was.
void AnswerLogin() {
  auto& s = St();
  std::lock_guard<std::recursive_mutex> g(s.mu);
  switch (s.script.login) {
    case LoginAnswer::Success: {
      // The account's user id, for getUserName.
      const std::string& info = s.script.loginInfo;
      // The id is the text between the first colon and the first comma: for uid:42,x the positions
      // are 3 and 6, so substr(4, 2) gives 42. With no comma it runs to the end, and with no colon
      // the whole text is used.
      auto b = info.find(':'), e = info.find(',');
      s.userName =
          b != std::string::npos ? info.substr(b + 1, e == std::string::npos ? std::string::npos : e - b - 1) : info;
      // Sent after userName is stored, so a receiver that calls getUserName at once sees the new
      // account.
      SendTo(kSdkCallbackObject, "OnSDKLoginSuccess", info);
      break;
    }
    case LoginAnswer::Failed:
      SendTo(kSdkCallbackObject, "OnSDKLoginFailed", s.script.loginError);
      break;
    case LoginAnswer::Cancelled:
      SendTo(kSdkCallbackObject, "OnSDKLoginCancel", s.script.loginCancel);
      break;
    // Sends nothing, which lets a script leave the game waiting for its answer.
    case LoginAnswer::None:
      break;
  }
}

void AnswerPay(const std::string& orderId) {
  auto& s = St();
  std::lock_guard<std::recursive_mutex> g(s.mu);
  // A scripted text wins; otherwise the order id is echoed. That id is argument 3 of pay and
  // argument 4 of CustomPay, which takes one more string in front.
  std::string info = s.script.payInfo.empty() ? orderId : s.script.payInfo;
  switch (s.script.pay) {
    case PayAnswer::Success:
      SendTo(kSdkCallbackObject, "OnPaySuccess", info);
      break;
    case PayAnswer::Failed:
      SendTo(kSdkCallbackObject, "OnPayFailed", info);
      break;
    case PayAnswer::Cancelled:
      SendTo(kSdkCallbackObject, "OnPayCancel", info);
      break;
    case PayAnswer::None:
      break;
  }
}

// One progress message per frame.
void ApkStep(std::vector<std::pair<int, int>> steps, size_t i) {
  // Ends the chain, and also covers an empty list, which sends no progress at all.
  if (i >= steps.size()) return;
  // A pair {3, 10} is sent as 3:10.
  SendTo(kSdkCallbackObject, "OnDownLoadApkProgress",
         std::to_string(steps[i].first) + ":" + std::to_string(steps[i].second));
  // The list moves into the closure only after step i has been read from it. As it is passed by
  // value, a later change to the script or a reset does not alter a sequence already under way.
  Engine::Get().Post([steps = std::move(steps), i] { ApkStep(steps, i + 1); });
}

// Appends to whichever State list the member pointer names, so the handlers share one locked path
// for recording.
void Note(std::vector<std::string> State::*list, std::string text) {
  auto& s = St();
  std::lock_guard<std::recursive_mutex> g(s.mu);
  (s.*list).push_back(std::move(text));
}

// Runs f on the device under the lock. The plain auto return type yields a value, not a reference,
// so nothing that points into the device leaves the lock this way.
template <class F>
auto Dev(F f) {
  auto& s = St();
  std::lock_guard<std::recursive_mutex> g(s.mu);
  return f(s.device);
}

ClassDef CommonSdkClass() {
  ClassDef c = Named(kCommonSdkClass);
  // Holds a member pointer, not a value, and reads it at call time, so a test can change the
  // device after the classes are registered.
  auto getInt = [](const char* name, int AndroidDevice::*field) {
    return M(name, "()I", [field](const JArgs&) { return JValue(Dev([&](AndroidDevice& d) { return d.*field; })); });
  };
  auto getStr = [](const char* name, std::string AndroidDevice::*field) {
    return M(name, "()Ljava/lang/String;",
             [field](const JArgs&) { return JValue(Dev([&](AndroidDevice& d) { return d.*field; })); });
  };
  // Adapts a handler without a result to the bridge by returning an empty JValue. The signature
  // defaults to no arguments and void.
  auto ask = [](const char* name, std::function<void(const JArgs&)> fn, std::string sig = "()V") {
    return M(name, std::move(sig), [fn = std::move(fn)](const JArgs& a) {
      fn(a);
      return JValue();
    });
  };
  c.methods = {
      getInt("getAppId", &AndroidDevice::appId),
      getInt("getChannel", &AndroidDevice::channel),
      getInt("getAppVersion", &AndroidDevice::appVersion),
      getInt("getBatteryAndNetState", &AndroidDevice::batteryAndNetState),
      getInt("getProgress", &AndroidDevice::progress),
      getStr("getGameUDID", &AndroidDevice::gameUdid),
      getStr("getMacAddress", &AndroidDevice::macAddress),
      getStr("getImei", &AndroidDevice::imei),
      getStr("getChannelName", &AndroidDevice::channelName),
      getStr("getModel", &AndroidDevice::model),
      getStr("getSystemVersion", &AndroidDevice::systemVersion),
      M("getUserName", "()Ljava/lang/String;",
        [](const JArgs&) {
          auto& s = St();
          std::lock_guard<std::recursive_mutex> g(s.mu);
          return JValue(s.userName);
        }),
      M("tryGetApplicationMetaDataStringValue", Sig({S}, S),
        [](const JArgs& a) {
          return Dev([&](AndroidDevice& d) {
            // A null key is looked up as an empty string. An absent key returns an empty JValue,
            // which keeps it distinct from an entry whose text is empty.
            auto it = d.metaData.find(a[0].isNull() ? std::string() : a[0].asString());
            return it == d.metaData.end() ? JValue() : JValue(it->second);
          });
        }),
      M("IsUseSDKLogin", "()Z",
        [](const JArgs&) { return JValue(Dev([](AndroidDevice& d) { return d.useSdkLogin; })); }),
      M("isHaveThirdPartyExit", "()Z",
        [](const JArgs&) { return JValue(Dev([](AndroidDevice& d) { return d.thirdPartyExit; })); }),
      ask("doLogin", [](const JArgs&) { AnswerLogin(); }),
      ask("doLoginQQ", [](const JArgs&) { AnswerLogin(); }),
      ask("doLoginWeChat", [](const JArgs&) { AnswerLogin(); }),
      ask("doLoginVisitor", [](const JArgs&) { AnswerLogin(); }),
      ask("doLogout",
          [](const JArgs&) {
            auto& s = St();
            std::lock_guard<std::recursive_mutex> g(s.mu);
            // Cleared before the message goes out, so the logout receiver no longer sees the old
            // name.
            s.userName.clear();
            SendTo(kSdkCallbackObject, "OnSDKLogout", s.script.logoutResult);
          }),
      ask("doExit",
          [](const JArgs&) {
            // Noted first, so the request is already on record when the game reacts to AppQuit.
            Note(&State::requests, "doExit");
            SendTo(kSdkCallbackObject, "AppQuit", "");
          }),
      ask("restartApplication", [](const JArgs&) { Note(&State::requests, "restartApplication"); }),
      ask("InstallApk", [](const JArgs&) { Note(&State::requests, "InstallApk"); }),
      ask(
          "pay", [](const JArgs& a) { AnswerPay(a[3].isNull() ? "" : a[3].asString()); },
          Sig({S, "I", "F", S, S, S, S, S, S}, "V")),
      ask(
          "CustomPay", [](const JArgs& a) { AnswerPay(a[4].isNull() ? "" : a[4].asString()); },
          Sig({S, S, "I", "F", S, S, S, S, S, S}, "V")),
      ask(
          "reportBI", [](const JArgs& a) { Note(&State::bi, a[0].text() + " " + a[1].text()); }, Sig({S, S}, "V")),
      ask(
          "submitExtraData",
          [](const JArgs& a) { Note(&State::extraData, a[0].isNull() ? std::string() : a[0].asString()); },
          Sig({S}, "V")),
      M("copyStreamingAssets", Sig({S, S}, "Z"),
        [](const JArgs& a) {
          std::error_code ec;
          // A null path counts as a failed copy; asString is not reached for it.
          if (a[0].isNull() || a[1].isNull()) return JValue(false);
          // Replaces an existing target. Passing ec makes file system errors come back as a false
          // result instead of an exception.
          std::filesystem::copy_file(a[0].asString(), a[1].asString(),
                                     std::filesystem::copy_options::overwrite_existing, ec);
          return JValue(!ec);
        }),
      ask(
          "showCustomerServiceSystem",
          [](const JArgs& a) { Note(&State::requests, std::string("showCustomerServiceSystem:") + a[0].text()); },
          "(Z)V"),
      ask(
          "UpdateAndroidAPK",
          [](const JArgs&) {
            Note(&State::requests, "UpdateAndroidAPK");
            auto& s = St();
            std::lock_guard<std::recursive_mutex> g(s.mu);
            // Sends the first progress pair during this call; later ones are posted to the engine.
            ApkStep(s.script.apkProgress, 0);
          },
          Sig({S}, "V")),
  };
  return c;
}

ClassDef ActivityClass() {
  ClassDef c = Named(kActivityClass);
  // Lists the Android types the activity stands for; the CosManager constructor, for one, declares
  // an android.app.Activity parameter.
  c.supers = {"android.app.Activity", "android.content.Context"};
  c.staticMethods = {M("getCommonInstance", "()" + Desc(kCommonSdkClass), [](const JArgs&) {
    auto& s = St();
    std::lock_guard<std::recursive_mutex> g(s.mu);
    // Looked up at call time, so it hands out the instance made by the latest RegisterAll.
    return JValue(s.common);
  })};
  auto v = [](const char* name, std::string sig, std::function<void(const JArgs&)> fn) {
    return M(name, std::move(sig), [fn = std::move(fn)](const JArgs& a) {
      fn(a);
      return JValue();
    });
  };
  // Maps a Java null to an empty string before asString is called.
  auto str = [](const JValue& x) { return x.isNull() ? std::string() : x.asString(); };
  c.methods = {
      v("CopyTextToClipboard", Sig({S}, "V"),
        [str](const JArgs& a) {
          auto& s = St();
          std::lock_guard<std::recursive_mutex> g(s.mu);
          s.clipboard = str(a[0]);
        }),
      v("RegisterWx", Sig({S, S}, "V"),
        [str](const JArgs& a) {
          auto& s = St();
          std::lock_guard<std::recursive_mutex> g(s.mu);
          // The second argument names the game object that login and share results go to. Empty
          // means no receiver, and SendTo then drops them.
          s.wxObject = str(a[1]);
        }),
      v("LoginWx", "()V",
        [](const JArgs&) {
          auto& s = St();
          std::lock_guard<std::recursive_mutex> g(s.mu);
          SendTo(s.wxObject, "OnWxLoginResult", s.script.wxLoginResult);
        }),
      v("ShareWxNet", Sig({S, S, S, "Z"}, "V"),
        [](const JArgs&) {
          auto& s = St();
          std::lock_guard<std::recursive_mutex> g(s.mu);
          SendTo(s.wxObject, "OnWxShareResult", s.script.wxShareResult);
        }),
      v("ShareScreenImageToWx", Sig({S, S, S, "Z"}, "V"),
        [](const JArgs&) {
          auto& s = St();
          std::lock_guard<std::recursive_mutex> g(s.mu);
          SendTo(s.wxObject, "OnWxShareResult", s.script.wxShareResult);
        }),
      v("PayToWx", Sig({S, S, S, S, S, S}, "V"), [](const JArgs&) {}),
      v("InitPayManager", Sig({S, S}, "V"),
        [str](const JArgs& a) {
          auto& s = St();
          std::lock_guard<std::recursive_mutex> g(s.mu);
          s.payObject = str(a[1]);
        }),
      v("StartWapPay", Sig({S, S, "I", S}, "V"),
        [str](const JArgs& a) {
          auto& s = St();
          std::lock_guard<std::recursive_mutex> g(s.mu);
          // Goes to the object named in InitPayManager, not the SDK callback object, and echoes
          // the first argument. The failure message is OnPayFail here but OnPayFailed in
          // AnswerPay.
          SendTo(s.payObject, s.script.webPaySucceeds ? "OnPaySuccess" : "OnPayFail", str(a[0]));
        }),
  };
  return c;
}

// Builds the storage manager class. Its methods need the instance they are called on, so they are
// written as JMethodDef with explicit MaybeThrow calls instead of going through M.
ClassDef CosManagerClass() {
  ClassDef c = Named(kCosManagerClass);
  auto str = [](const JValue& x) { return x.isNull() ? std::string() : x.asString(); };
  c.constructors = {JMethodDef{"<init>", Sig({"Landroid/app/Activity;", S}, "V"),
                               [str](const std::shared_ptr<JInstance>&, const JArgs& a) {
                                 MaybeThrow("CosManager");
                                 // The constructor returns its own CosInstance, because the
                                 // methods below cast self to that type without a check; a plain
                                 // JInstance would make those casts undefined.
                                 auto cos = std::make_shared<CosInstance>();
                                 cos->session.endPoint = str(a[1]);
                                 return JValue(std::shared_ptr<JInstance>(cos));
                               }}};
  std::string L = Desc(kTransferListenerInterface);
  auto start = [](const std::shared_ptr<JInstance>& self, CosTransfer t) {
    auto cos = std::static_pointer_cast<CosInstance>(self);
    // Fetched for each transfer, so a new backend also serves managers that already exist. The
    // local shared_ptr keeps it alive through Start even if it is replaced meanwhile, and the
    // state lock is not held during the call.
    auto backend = AndroidLayer::cosBackend();
    backend->Start(cos->session, t);
  };
  c.methods = {
      JMethodDef{"CreateCosService", Sig({S, S, S, "J", "J"}, "V"),
                 [str](const std::shared_ptr<JInstance>& self, const JArgs& a) {
                   MaybeThrow("CreateCosService");
                   auto& cs = std::static_pointer_cast<CosInstance>(self)->session;
                   cs.secretId = str(a[0]);
                   cs.secretKey = str(a[1]);
                   cs.token = str(a[2]);
                   cs.expiredTime = a[3].asLong();
                   cs.startTime = a[4].asLong();
                   // Marks the session for the backend's benefit; the transfer methods here pass
                   // it along without testing it.
                   cs.serviceCreated = true;
                   return JValue();
                 }},
      JMethodDef{"StartUpload", Sig({S, S, S, L.c_str()}, "V"),
                 [str, start](const std::shared_ptr<JInstance>& self, const JArgs& a) {
                   MaybeThrow("StartUpload");
                   CosTransfer t;
                   t.upload = true;
                   t.bucket = str(a[0]);
                   t.remotePath = str(a[1]);
                   // An upload fills localFullPath, while a download fills localFolder and
                   // localName. Backends should pick the fields by the upload flag.
                   t.localFullPath = str(a[2]);
                   t.listener = a[3];
                   start(self, std::move(t));
                   return JValue();
                 }},
      JMethodDef{"StartDownload", Sig({S, S, S, S, L.c_str()}, "V"),
                 [str, start](const std::shared_ptr<JInstance>& self, const JArgs& a) {
                   MaybeThrow("StartDownload");
                   CosTransfer t;
                   t.upload = false;
                   t.bucket = str(a[0]);
                   t.remotePath = str(a[1]);
                   t.localFolder = str(a[2]);
                   t.localName = str(a[3]);
                   t.listener = a[4];
                   start(self, std::move(t));
                   return JValue();
                 }},
  };
  return c;
}

// The installer given to JavaBridge. A run replaces the activity and common SDK instances and
// registers fresh class definitions.
void RegisterAll() {
  auto& s = St();
  {
    std::lock_guard<std::recursive_mutex> g(s.mu);
    s.activity = std::make_shared<JInstance>(kActivityClass);
    s.common = std::make_shared<JInstance>(kCommonSdkClass);
  }
  ClassDef player = Named(kPlayerClass);
  // The activity must exist by now, since the static field takes the pointer at this moment,
  // unlike getCommonInstance, which looks its instance up later.
  player.staticFields["currentActivity"] = JValue(s.activity);
  JavaBridge::RegisterClass(std::move(player));
  JavaBridge::RegisterClass(ActivityClass());
  JavaBridge::RegisterClass(CommonSdkClass());
  JavaBridge::RegisterClass(CosManagerClass());

  ClassDef ids = Named(kDeviceIdHelperClass);
  ids.staticMethods = {M("getUniquePsuedoID", "()Ljava/lang/String;",
                         [](const JArgs&) { return JValue(Dev([](AndroidDevice& d) { return d.psuedoId; })); })};
  JavaBridge::RegisterClass(std::move(ids));
  ClassDef utils = Named(kAndroidUtilsClass);
  utils.staticMethods = {M("GetAndroidVersionString", "()Ljava/lang/String;", [](const JArgs&) {
    return JValue(Dev([](AndroidDevice& d) { return d.androidVersionString; }));
  })};
  JavaBridge::RegisterClass(std::move(utils));
  ClassDef emu = Named(kEmulatorUtilsClass);
  emu.staticMethods = {
      M("IsEmulator", "()Z", [](const JArgs&) { return JValue(Dev([](AndroidDevice& d) { return d.emulator; })); })};
  JavaBridge::RegisterClass(std::move(emu));
}

}  // namespace

void AndroidLayer::Install() {
  auto& s = St();
  {
    std::lock_guard<std::recursive_mutex> g(s.mu);
    // Makes repeated calls harmless: the hook and the installer are added once. The flag is set
    // under the lock, which is released before the engine and bridge are called.
    if (s.installed) return;
    s.installed = true;
  }
  Engine::OnReset(Engine::ResetOrder::Engine, "AndroidLayer", [] { ResetState(); });
  JavaBridge::AddInstaller(&RegisterAll);
}

AndroidDevice& AndroidLayer::device() { return St().device; }
AndroidScript& AndroidLayer::script() { return St().script; }

const std::string& AndroidLayer::clipboard() { return St().clipboard; }
void AndroidLayer::SetClipboard(std::string text) {
  auto& s = St();
  std::lock_guard<std::recursive_mutex> g(s.mu);
  s.clipboard = std::move(text);
}

void AndroidLayer::Paste() {
  auto& s = St();
  std::lock_guard<std::recursive_mutex> g(s.mu);
  // Delivers the emulated clipboard to the game; its text comes from SetClipboard or the game's
  // own CopyTextToClipboard.
  SendTo(kSdkCallbackObject, "OnPasteboardCB", s.clipboard);
}

void AndroidLayer::SendToGame(const std::string& method, const std::string& text) {
  SendTo(kSdkCallbackObject, method, text);
}

const std::vector<std::string>& AndroidLayer::submittedExtraData() { return St().extraData; }
const std::vector<std::string>& AndroidLayer::biReports() { return St().bi; }
const std::vector<std::string>& AndroidLayer::appRequests() { return St().requests; }

void AndroidLayer::SetCosBackend(std::shared_ptr<CosBackend> backend) {
  auto& s = St();
  std::lock_guard<std::recursive_mutex> g(s.mu);
  // A null pointer brings back the default, since cosBackend creates a NoCosBackend when none is
  // set.
  s.backend = std::move(backend);
}

std::shared_ptr<CosBackend> AndroidLayer::cosBackend() {
  auto& s = St();
  std::lock_guard<std::recursive_mutex> g(s.mu);
  if (!s.backend) s.backend = std::make_shared<NoCosBackend>();
  return s.backend;
}

// Returns the device, script and recorded data to their defaults. installed, activity and common
// stay, because the hook, the installer and the registered classes outlive a reset.
void AndroidLayer::ResetState() {
  auto& s = St();
  std::lock_guard<std::recursive_mutex> g(s.mu);
  s.device = AndroidDevice{};
  s.script = AndroidScript{};
  s.clipboard.clear();
  s.userName.clear();
  s.wxObject.clear();
  s.payObject.clear();
  s.extraData.clear();
  s.bi.clear();
  s.requests.clear();
  // Drops a backend set by a test; the next transfer falls back to the default one that fails
  // files.
  s.backend.reset();
}

}  // namespace engine::phone
