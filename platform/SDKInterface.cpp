#include "platform/SDKInterface.h"

#include <optional>

#include "engine/app/Application.h"
#include "engine/core/Log.h"
#include "engine/phone/AndroidLayer.h"

namespace emberlyn::SDK {

using engine::phone::JavaException;

std::string SDKInterface::GetMacAddr() {
  for (const auto& a : engine::SystemInfo::physicalAddresses)
    if (!a.empty()) return a;
  return "0";
}

std::string SDKInterface::GetUDID() { return engine::SystemInfo::deviceUniqueIdentifier; }

SDKInterfaceAndroid::SDKInterfaceAndroid() {
  engine::phone::JClass activity(engine::phone::kActivityClass);
  m_Common = activity.CallStatic<engine::phone::JObject>("getCommonInstance");
  activity.Dispose();
  if (!m_Common)
    throw JavaException("java.lang.NullPointerException",
                        std::string(engine::phone::kActivityClass) + ".getCommonInstance returned null");
}

template <class R, class... A>
R SDKInterfaceAndroid::Call(const char* method, A&&... args) {
  // Only JavaException is caught; an exception of another type passes through to the caller.
  try {
    return m_Common.Call<R>(method, std::forward<A>(args)...);
  } catch (const JavaException& e) {
    // The layer's error text only: arguments (pay keys among them) stay out of the log.
    engine::Debug::LogError(std::string("SDKInterfaceAndroid.") + method + ": " + e.what());
    // R{} is the failure value: 0 for int, false for bool, nullopt for an optional. A void call
    // has nothing to return, so the statement is compiled out for it.
    if constexpr (!std::is_void_v<R>) return R{};
  }
}

int SDKInterfaceAndroid::GetChannel() {
  // 0 means "not fetched yet". A failed call gives 0 as well, so it is not kept and the next use
  // asks Java again.
  if (channelId != 0) return channelId;
  channelId = Call<int>("getChannel");
  return channelId;
}

int SDKInterfaceAndroid::GetAppVersion() {
  if (AppVer != 0) return AppVer;
  AppVer = Call<int>("getAppVersion");
  return AppVer;
}

std::string SDKInterfaceAndroid::GetChannelName() {
  // The flag, not the text, tells whether the name is known, so an empty name from Java is kept
  // too. Null or a failed call arrives as nullopt, gives empty text and leaves the flag unset for
  // another try.
  if (channelNameSet) return channelName;
  auto v = Call<std::optional<std::string>>("getChannelName");
  if (!v) return {};
  channelName = *v;
  channelNameSet = true;
  return channelName;
}

std::string SDKInterfaceAndroid::GetSystemVersion() {
  // Empty text doubles as "not fetched", so a failed call is repeated on the next use.
  if (!sysVer.empty()) return sysVer;
  sysVer = Call<std::string>("getSystemVersion");
  return sysVer;
}

std::string SDKInterfaceAndroid::GetUDID() {
  if (!imei.empty()) return imei;
  auto v = Call<std::optional<std::string>>("getGameUDID");
  // Null, empty text and a failed call all fall back to the engine's identifier. The fallback is
  // kept as well, so Java is not asked again once it is non-empty.
  imei = v && !v->empty() ? *v : engine::SystemInfo::deviceUniqueIdentifier;
  return imei;
}

int SDKInterfaceAndroid::GetAppId() { return Call<int>("getAppId"); }
std::string SDKInterfaceAndroid::GetMacAddr() { return Call<std::string>("getMacAddress"); }
std::string SDKInterfaceAndroid::GetImei() { return Call<std::string>("getImei"); }
std::string SDKInterfaceAndroid::GetKeyStringValue(const std::string& key) {
  return Call<std::string>("tryGetApplicationMetaDataStringValue", key);
}
bool SDKInterfaceAndroid::IsUseSDKLogin() { return Call<bool>("IsUseSDKLogin"); }
bool SDKInterfaceAndroid::IsUseSDKExit() { return Call<bool>("isHaveThirdPartyExit"); }
void SDKInterfaceAndroid::DoLogin() { Call<void>("doLogin"); }
void SDKInterfaceAndroid::DoLoginQQ() { Call<void>("doLoginQQ"); }
void SDKInterfaceAndroid::DoLoginWeChat() { Call<void>("doLoginWeChat"); }
void SDKInterfaceAndroid::DoLoginVisitor() { Call<void>("doLoginVisitor"); }
void SDKInterfaceAndroid::DoLogout() { Call<void>("doLogout"); }
void SDKInterfaceAndroid::DoExit() { Call<void>("doExit"); }
// A failed call gives empty text and so counts as not logged in, whereas the base class answers
// true.
bool SDKInterfaceAndroid::HadLogin() { return !Call<std::string>("getUserName").empty(); }
int SDKInterfaceAndroid::GetBatteryAndNetState() { return Call<int>("getBatteryAndNetState"); }
void SDKInterfaceAndroid::ReportBI(const std::string& name, const std::string& jsonData) {
  Call<void>("reportBI", name, jsonData);
}
void SDKInterfaceAndroid::SubmitExtraData(const std::string& extraData) { Call<void>("submitExtraData", extraData); }
void SDKInterfaceAndroid::ShowCustomerService(bool bShow) { Call<void>("showCustomerServiceSystem", bShow); }
void SDKInterfaceAndroid::RestartApplication() { Call<void>("restartApplication"); }
void SDKInterfaceAndroid::UpdateAndroidAPK(const std::string& apkUrl) { Call<void>("UpdateAndroidAPK", apkUrl); }
int SDKInterfaceAndroid::GetProgress() { return Call<int>("getProgress"); }
std::string SDKInterfaceAndroid::GetModel() { return Call<std::string>("getModel"); }
void SDKInterfaceAndroid::Install() { Call<void>("InstallApk"); }
bool SDKInterfaceAndroid::CopyStreamingAssets(const std::string& srcPath, const std::string& dstPath) {
  return Call<bool>("copyStreamingAssets", srcPath, dstPath);
}

void SDKInterfaceAndroid::Pay(const std::string& appuserid, int waresid, float iprice, const std::string& cporderid,
                              const std::string& notifyurl, const std::string& paykey, const std::string& productName,
                              const std::string& value, const std::string& serverIP) {
  Call<void>("pay", appuserid, waresid, iprice, cporderid, notifyurl, engine::phone::JValue::Secret(paykey),
             productName, value, serverIP);
}

void SDKInterfaceAndroid::CustomPay(const std::string& payType, const std::string& appuserid, int waresid, float iprice,
                                    const std::string& cporderid, const std::string& notifyurl,
                                    const std::string& paykey, const std::string& productName, const std::string& value,
                                    const std::string& serverIP) {
  Call<void>("CustomPay", payType, appuserid, waresid, iprice, cporderid, notifyurl,
             engine::phone::JValue::Secret(paykey), productName, value, serverIP);
}

}  // namespace emberlyn::SDK
