#pragma once
// The scripts' one object for the app's SDK: login, payment, extra data, channel and device data,
// customer service, restart and APK update, through an SDKInterface (the Android one). Main thread.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/SDKCallBack.h"
#include "platform/SDKInterface.h"

namespace emberlyn::SDK {

class SDKWrapper {
 public:
  // A new wrapper with its own Android interface; throws engine::phone::JavaException when the
  // Android layer is missing.
  SDKWrapper();

  // The single wrapper, created on first use (a failed creation is tried again on the next use).
  static const std::shared_ptr<SDKWrapper>& Instance();
  // Drops the single wrapper and its layer references (shutdown).
  static void ReleaseInstance();

  int AppId() { return sdkInterface->GetAppId(); }
  std::string udid() { return sdkInterface->GetUDID(); }
  int Channel() { return sdkInterface->GetChannel(); }
  std::string model() { return sdkInterface->GetModel(); }
  std::string ChannelName() { return sdkInterface->GetChannelName(); }
  int GetAppVersion() { return sdkInterface->GetAppVersion(); }
  std::string MacAddr() { return sdkInterface->GetMacAddr(); }
  bool IsUseSDKExit() { return sdkInterface->IsUseSDKExit(); }
  bool IsHadLogin() { return sdkInterface->HadLogin(); }
  bool IsUseSDKLogin() { return sdkInterface->IsUseSDKLogin(); }

  int GetChannel() { return sdkInterface->GetChannel(); }
  void Login() { sdkInterface->DoLogin(); }
  void LoginQQ() { sdkInterface->DoLoginQQ(); }
  void LoginWechat() { sdkInterface->DoLoginWeChat(); }
  void LoginVisitor() { sdkInterface->DoLoginVisitor(); }
  void Logout() { sdkInterface->DoLogout(); }
  void ExitGame() { sdkInterface->DoExit(); }
  std::string GetImei() { return sdkInterface->GetImei(); }
  std::string GetKeyStringValue(const std::string& key) { return sdkInterface->GetKeyStringValue(key); }
  void Pay(const std::string& appuserid, int waresid, float iprice, const std::string& cporderid,
           const std::string& notifyurl, const std::string& paykey, const std::string& productName,
           const std::string& value, const std::string& serverIP) {
    sdkInterface->Pay(appuserid, waresid, iprice, cporderid, notifyurl, paykey, productName, value, serverIP);
  }
  void CustomPay(const std::string& payType, const std::string& appuserid, int waresid, float iprice,
                 const std::string& cporderid, const std::string& notifyurl, const std::string& paykey,
                 const std::string& productName, const std::string& value, const std::string& serverIP) {
    sdkInterface->CustomPay(payType, appuserid, waresid, iprice, cporderid, notifyurl, paykey, productName, value,
                            serverIP);
  }
  void ShowCustomerService(bool bShow) { sdkInterface->ShowCustomerService(bShow); }
  void RestartApplication() { sdkInterface->RestartApplication(); }
  void UpdateAndroidAPK(const std::string& apkUrl) { sdkInterface->UpdateAndroidAPK(apkUrl); }
  std::string GetSystemVersion() { return sdkInterface->GetSystemVersion(); }

  bool HasAccountCenter() { return false; }
  bool HasPluginVoice() { return false; }
  void OpenURL(const std::string& url);
  void Exit() {}
  // Reports go on to the SDK's BI channel.
  void ReportBI(const std::string& name, const std::string& json) { sdkInterface->ReportBI(name, json); }
  void JoinVoiceChannel(const std::string& channelId, const std::string& roleId, const std::string& dynamicKey);
  void LeaveVoiceChannel();
  bool IsEnableVoiceLocalAudio();
  void SetEnableVoiceLocalAudio(bool enable);
  bool IsEnableVoiceRemoteAudio();
  void SetEnableVoiceRemoteAudio(bool enable);

  // Asks the interface at most every 10 seconds of real time.
  int GetBatteryAndNetState();
  // "key:value," for each pair of overridesData (keys and values alternating; an odd count adds no
  // pair), then "type:" + submitType. A missing array is logged and nothing is submitted.
  void SubmitExtraData(int submitType, const std::optional<std::vector<std::string>>& overridesData);

  SDKInterface& iface() { return *sdkInterface; }

 private:
  std::unique_ptr<SDKInterface> sdkInterface;
  static std::shared_ptr<SDKWrapper> _instance;
  float PreGetBetteryAndNetStateTime = 0;
  int batteryAndNetState = 0;
  std::vector<std::pair<std::string, std::string>> extraDataMap;  // insertion order
};

// The scripts' entry point to the SDK bridge.
class SdkUtils {
 public:
  static std::shared_ptr<SDKWrapper> getWrapper() { return SDKWrapper::Instance(); }
  static void SetSdkCallbackHandler(SdkHandler handler);
  static void SetPasteboardHandler(OnPasteboardCallbackEvent handler);
  static void InitSdkSystem();
};

// Releases every layer reference the platform services keep in static fields (the SDK wrapper, the
// clipboard's activity, the emulator check's class). Run at application quit and at engine reset.
void ReleasePlatformHandles();
// Arranges ReleasePlatformHandles at the quit of the live application object (once per object).
void ReleasePlatformHandlesAtQuit();

}  // namespace emberlyn::SDK
