#pragma once
// The platform interface of the SDK bridge, and its Android implementation that calls the Android
// layer's common SDK object by method name. Main thread only.
#include <string>

#include "engine/phone/Java.h"

namespace emberlyn::SDK {

class SDKInterface {
 public:
  virtual ~SDKInterface() = default;

  virtual int GetChannel() = 0;
  virtual int GetAppVersion() = 0;
  virtual std::string GetChannelName() = 0;
  virtual int GetAppId() = 0;
  virtual void DoLogin() = 0;
  virtual void DoLoginQQ() = 0;
  virtual void DoLoginWeChat() = 0;
  virtual void DoLoginVisitor() = 0;
  virtual void DoLogout() = 0;
  virtual void DoExit() = 0;
  virtual void Pay(const std::string& appuserid, int waresid, float iprice, const std::string& cporderid,
                   const std::string& notifyurl, const std::string& paykey, const std::string& productName,
                   const std::string& value, const std::string& serverIP) = 0;
  virtual void CustomPay(const std::string& payType, const std::string& appuserid, int waresid, float iprice,
                         const std::string& cporderid, const std::string& notifyurl, const std::string& paykey,
                         const std::string& productName, const std::string& value, const std::string& serverIP) = 0;

  virtual std::string GetKeyStringValue(const std::string& key) { return {}; }
  // The first network interface with a physical address, else "0".
  virtual std::string GetMacAddr();
  virtual std::string GetUDID();  // the engine's device unique identifier
  virtual int GetBatteryAndNetState() { return 79; }
  virtual void ReportBI(const std::string& name, const std::string& jsonData) {}
  virtual void SubmitExtraData(const std::string& extraData) {}
  virtual bool HadLogin() { return true; }
  virtual void ShowAccountCenter() {}
  virtual void ShowCustomerService(bool bShow) {}
  virtual bool IsUseSDKLogin() { return false; }
  virtual bool IsUseSDKExit() { return false; }
  virtual void RestartApplication() {}
  virtual void UpdateAndroidAPK(const std::string& apkUrl) {}
  virtual int GetProgress() { return 0; }
  virtual std::string GetModel() { return "pc"; }
  virtual void Install() {}
  virtual std::string GetImei() { return {}; }
  virtual std::string GetSystemVersion() { return {}; }

  bool HasAccountCenter() { return false; }
  void Exit() {}
};

class SDKInterfaceAndroid : public SDKInterface {
 public:
  // Fetches the common SDK object from the activity class. Throws engine::phone::JavaException when
  // the layer lacks the class or the object.
  SDKInterfaceAndroid();

  int GetChannel() override;
  int GetAppVersion() override;
  std::string GetChannelName() override;
  int GetAppId() override;
  void DoLogin() override;
  void DoLoginQQ() override;
  void DoLoginWeChat() override;
  void DoLoginVisitor() override;
  void DoLogout() override;
  void DoExit() override;
  void Pay(const std::string& appuserid, int waresid, float iprice, const std::string& cporderid,
           const std::string& notifyurl, const std::string& paykey, const std::string& productName,
           const std::string& value, const std::string& serverIP) override;
  void CustomPay(const std::string& payType, const std::string& appuserid, int waresid, float iprice,
                 const std::string& cporderid, const std::string& notifyurl, const std::string& paykey,
                 const std::string& productName, const std::string& value, const std::string& serverIP) override;
  std::string GetKeyStringValue(const std::string& key) override;
  std::string GetMacAddr() override;
  std::string GetUDID() override;
  int GetBatteryAndNetState() override;
  void ReportBI(const std::string& name, const std::string& jsonData) override;
  void SubmitExtraData(const std::string& extraData) override;
  bool HadLogin() override;
  void ShowCustomerService(bool bShow) override;
  bool IsUseSDKLogin() override;
  bool IsUseSDKExit() override;
  void RestartApplication() override;
  void UpdateAndroidAPK(const std::string& apkUrl) override;
  int GetProgress() override;
  std::string GetModel() override;
  void Install() override;
  std::string GetImei() override;
  std::string GetSystemVersion() override;

  bool CopyStreamingAssets(const std::string& srcPath, const std::string& dstPath);

  // Lets go of the common SDK object (shutdown); later calls fail like any other layer error.
  void Release() { m_Common.Dispose(); }

 private:
  // One guarded call by method name: a layer error is logged with its text and gives the result
  // type's default (false, 0, empty).
  template <class R, class... A>
  R Call(const char* method, A&&... args);

  engine::phone::JObject m_Common;
  std::string imei;  // the cached GetUDID value
  int channelId = 0;
  std::string channelName;
  bool channelNameSet = false;
  int AppVer = 0;
  std::string sysVer;
};

}  // namespace emberlyn::SDK
