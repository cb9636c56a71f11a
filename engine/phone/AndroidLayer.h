#pragma once
// The simulated Android layer of the app, registered on the Java bridge (engine/phone/Java.h).
//
// It has the classes a phone build has: the activity class with its common SDK object, the current
// activity (clipboard, WeChat and web-payment calls), the cloud storage manager and the static
// helpers. Every call goes through the bridge and is recorded there (JavaBridge::calls()). Answers go
// out the way the phone sends them: an engine message with one text argument to a named scene object
// ("SDKCallBack", or the object name a caller registered such as "WxSdkMgr" and "PayManager"),
// delivered on the main thread at the next frame.
//
// Tests and the player script the answers (AndroidScript) and pose as any device (AndroidDevice);
// Engine::Reset puts both back to their defaults.
//
// Extension points for other modules:
//   - JavaBridge::AddInstaller / RegisterClass add or replace classes beside the ones here.
//   - The cloud storage manager keeps its session and hands each transfer to a CosBackend
//     (SetCosBackend). The default backend fails every file with OnError from a layer thread.
//     A backend calls the listener (JavaBridge::Invoke(listener, "OnSuccess"/"OnError", ...)) on a
//     layer thread (JavaBridge::RunOnLayerThread), once per file.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/phone/Java.h"

namespace engine::phone {

// Class names of the layer.
inline constexpr const char* kActivityClass = "com.Tovask.game.PlayerActivity";
inline constexpr const char* kCommonSdkClass = "com.Tovask.game.sdk.CommonSDK";
inline constexpr const char* kCosManagerClass = "com.Tovask.game.cos.CosManager";
inline constexpr const char* kTransferListenerInterface = "com.Tovask.game.cos.ITransferListener";
inline constexpr const char* kDeviceIdHelperClass = "com.Harrowby.utils.DeviceIdHelper";
inline constexpr const char* kAndroidUtilsClass = "utils.AndroidUtils";
inline constexpr const char* kEmulatorUtilsClass = "com.Kelvane.android.Utils";
// The scene object the common SDK answers to.
inline constexpr const char* kSdkCallbackObject = "SDKCallBack";

// What the device and the app's SDK report. Defaults: a plain phone of channel 1.
struct AndroidDevice {
  int appId = 10001;
  int channel = 1;
  std::string channelName = "official";
  int appVersion = 100;
  int batteryAndNetState = 81;
  int progress = 0;
  std::string gameUdid = "android-udid-5f2c9a7e";  // getGameUDID
  std::string macAddress = "02:00:00:00:00:00";
  std::string imei = "";
  std::string model = "Emberlyn Phone 3";
  std::string systemVersion = "13";                               // getSystemVersion
  std::string androidVersionString = "Android 13 (API 33)";       // AndroidUtils.GetAndroidVersionString
  std::string psuedoId = "ffffffff-c8a1-40b2-0000-00005e3b9d21";  // DeviceIdHelper.getUniquePsuedoID
  bool emulator = false;
  bool useSdkLogin = true;
  bool thirdPartyExit = false;
  std::map<std::string, std::string> metaData = {{"CHANNEL_KEY", "official"}};
};

enum class LoginAnswer { Success, Failed, Cancelled, None };
enum class PayAnswer { Success, Failed, Cancelled, None };

// How the layer answers. Every doLogin* call answers with `login`; pay and CustomPay with `pay`.
struct AndroidScript {
  LoginAnswer login = LoginAnswer::Success;
  std::string loginInfo = "userid:emberlyn01,token:7f3a9c2d11e0";
  std::string loginError = "login failed: network error";
  std::string loginCancel = "user cancelled";
  std::string logoutResult = "ok";
  PayAnswer pay = PayAnswer::Success;
  // Text of the pay answers; empty: the order id of the pay call.
  std::string payInfo;
  // Steps of OnDownLoadApkProgress after UpdateAndroidAPK, as (done, total), one message per frame.
  std::vector<std::pair<int, int>> apkProgress = {{0, 100}, {50, 100}, {100, 100}};
  // Methods (any class) that throw java.lang.RuntimeException instead of answering.
  std::set<std::string> throwing;
  // WeChat and web payment answers (to the object names given by RegisterWx / InitPayManager).
  std::string wxLoginResult = R"({"errCode":0,"code":"wx-code-0001"})";
  std::string wxShareResult = R"({"errCode":0})";
  bool webPaySucceeds = true;
};

// One transfer of the cloud storage manager, handed to the backend.
struct CosSession {
  std::string endPoint;
  std::string secretId, secretKey, token;  // never logged
  int64_t expiredTime = 0, startTime = 0;
  bool serviceCreated = false;
};
struct CosTransfer {
  bool upload = true;
  std::string bucket, remotePath;
  std::string localFullPath;           // upload: the file to send
  std::string localFolder, localName;  // download: where to write it
  JValue listener;                     // ITransferListener proxy
};

class CosBackend {
 public:
  virtual ~CosBackend() = default;
  // Called on the main thread from StartUpload / StartDownload.
  virtual void Start(const CosSession& session, const CosTransfer& transfer) = 0;
};

class AndroidLayer {
 public:
  // Registers the layer on the bridge and keeps it registered across resets. Idempotent.
  static void Install();

  static AndroidDevice& device();
  static AndroidScript& script();

  // The text last copied to the clipboard (CopyTextToClipboard), or set by a test.
  static const std::string& clipboard();
  static void SetClipboard(std::string text);
  // The user pastes: sends OnPasteboardCB with the clipboard text to "SDKCallBack".
  static void Paste();
  // Sends a message as the common SDK does (object "SDKCallBack").
  static void SendToGame(const std::string& method, const std::string& text);
  // Extra data texts submitted so far (submitExtraData), BI reports (reportBI) as name + " " + json.
  static const std::vector<std::string>& submittedExtraData();
  static const std::vector<std::string>& biReports();
  // Restarts, exits, installs asked for so far (by method name, in order).
  static const std::vector<std::string>& appRequests();

  static void SetCosBackend(std::shared_ptr<CosBackend> backend);  // null: the default backend
  static std::shared_ptr<CosBackend> cosBackend();

  // Back to the defaults (device, script, clipboard, records, backend). Run by Engine::Reset.
  static void ResetState();
};

}  // namespace engine::phone
