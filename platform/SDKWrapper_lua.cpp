// Scripts see SDK.SDKWrapper (all but the battery read) and SdkUtils' handler setters.
#include "binder/Binder.h"
#include "platform/PlatformBindings.h"
#include "platform/SDKWrapper.h"

namespace emberlyn {

void RegisterSdkBindings(lua::Binder& b) {
  using W = SDK::SDKWrapper;
  b.Class<W>("SDK.SDKWrapper")
      .About(
          "The app's publishing SDK on the phone: login, payment, extra data, channel and device data, customer "
          "service, restart and APK update. Results such as a login or a payment arrive later through the handler set "
          "with `SdkUtils.SetSdkCallbackHandler`. A failing call on the phone side is logged and gives false, 0 or "
          "\"\".")
      .Factory([] { return std::make_shared<W>(); })
      .Doc(
          "Makes another wrapper with its own connection to the SDK (usually use `Instance`); it fails when the phone "
          "layer is missing.")
      .StaticProperty("Instance", [] { return W::Instance(); })
      .Doc("The one wrapper, made on first use.")
      .Property("AppId", &W::AppId)
      .Doc("The app's id in the SDK.")
      .Property("udid", &W::udid)
      .Doc("The device's unique id (the engine's device identifier when the SDK gives none).")
      .Property("Channel", &W::Channel)
      .Doc("The distribution channel's number.")
      .Property("model", &W::model)
      .Doc("The phone's model name.")
      .Property("ChannelName", &W::ChannelName)
      .Doc("The distribution channel's name.")
      .Property("GetAppVersion", &W::GetAppVersion)
      .Doc("The app's version number.")
      .Property("MacAddr", &W::MacAddr)
      .Doc("The device's network hardware address, or \"\".")
      .Property("IsUseSDKExit", &W::IsUseSDKExit)
      .Doc("True when the SDK has its own exit dialog (call `ExitGame`).")
      .Property("IsHadLogin", &W::IsHadLogin)
      .Doc("True when the player is logged in through the SDK.")
      .Property("IsUseSDKLogin", &W::IsUseSDKLogin)
      .Doc("True when the login goes through the SDK.")
      .Function("GetChannel", &W::GetChannel)
      .Doc("The distribution channel's number.")
      .Function("Login", &W::Login)
      .Doc(
          "Opens the SDK's login; the result arrives as \"OnSDKLoginSuccess\", \"OnSDKLoginFailed\" or "
          "\"OnSDKLoginCancel\" in the SDK handler.")
      .Function("LoginQQ", &W::LoginQQ)
      .Doc("Logs in with QQ; the result arrives in the SDK handler.")
      .Function("LoginWechat", &W::LoginWechat)
      .Doc("Logs in with WeChat; the result arrives in the SDK handler.")
      .Function("LoginVisitor", &W::LoginVisitor)
      .Doc("Logs in as a visitor; the result arrives in the SDK handler.")
      .Function("Logout", &W::Logout)
      .Doc("Logs the player out; \"OnSDKLogout\" arrives in the SDK handler.")
      .Function("ExitGame", &W::ExitGame)
      .Doc("Asks the SDK to exit the game (its exit dialog when it has one).")
      .Function("GetImei", &W::GetImei)
      .Doc("The device's IMEI, or \"\".")
      .Function("GetKeyStringValue", &W::GetKeyStringValue)
      .Doc("A text value of the SDK's configuration by key, or \"\".", {"key"})
      .Function("Pay", &W::Pay)
      .Doc(
          "Starts a payment; the result arrives as \"OnPaySuccess\", \"OnPayFailed\" or \"OnPayCancel\" in the SDK "
          "handler.",
          {"userId", "productId", "price", "orderId", "notifyUrl", "payKey", "productName", "value", "serverIp"})
      .Function("CustomPay", &W::CustomPay)
      .Doc(
          "Starts a payment with a chosen payment type; the result arrives as \"OnPaySuccess\", \"OnPayFailed\" or "
          "\"OnPayCancel\" in the SDK handler.",
          {"payType", "userId", "productId", "price", "orderId", "notifyUrl", "payKey", "productName", "value",
           "serverIp"})
      .Function("ShowCustomerService", &W::ShowCustomerService)
      .Doc("Shows or hides the SDK's customer service screen.", {"show"})
      .Function("RestartApplication", &W::RestartApplication)
      .Doc("Restarts the app.")
      .Function("UpdateAndroidAPK", &W::UpdateAndroidAPK)
      .Doc(
          "Downloads and installs a new APK from the address; the progress arrives as \"OnDownLoadApkProgress\" in the "
          "SDK handler.",
          {"apkUrl"})
      .Function("GetSystemVersion", &W::GetSystemVersion)
      .Doc("The phone's system version text.")
      .Function("HasAccountCenter", &W::HasAccountCenter)
      .Doc("Always false: no account center.")
      .Function("HasPluginVoice", &W::HasPluginVoice)
      .Doc("Always false: no voice chat.")
      .Function("OpenURL", &W::OpenURL)
      .Doc("Opens the address in the system browser.", {"url"})
      .Function("Exit", &W::Exit)
      .Doc("Does nothing (use `ExitGame`).")
      .Function("ReportBI", &W::ReportBI)
      .Doc("Sends a report with a JSON text to the SDK's analytics channel.", {"name", "json"})
      .Function("SubmitExtraData", &W::SubmitExtraData)
      .Doc(
          "Submits role data to the SDK: `data` is an array of keys and values in turn (an odd count adds no pair), "
          "sent as \"key:value,\" pairs followed by \"type:\" and `submitType`; nil submits nothing and logs an error.",
          {"submitType", "data"})
      .Function("JoinVoiceChannel", &W::JoinVoiceChannel)
      .Doc("Voice chat is not available: logs an error.", {"channelId", "roleId", "dynamicKey"})
      .Function("LeaveVoiceChannel", &W::LeaveVoiceChannel)
      .Doc("Voice chat is not available: logs an error.")
      .Function("IsEnableVoiceLocalAudio", &W::IsEnableVoiceLocalAudio)
      .Doc("Voice chat is not available: logs an error and returns false.")
      .Function("SetEnableVoiceLocalAudio", &W::SetEnableVoiceLocalAudio)
      .Doc("Voice chat is not available: logs an error.", {"enable"})
      .Function("IsEnableVoiceRemoteAudio", &W::IsEnableVoiceRemoteAudio)
      .Doc("Voice chat is not available: logs an error and returns false.")
      .Function("SetEnableVoiceRemoteAudio", &W::SetEnableVoiceRemoteAudio)
      .Doc("Voice chat is not available: logs an error.", {"enable"});
  b.Module("SdkUtils")
      .About("The scripts' entry to the publishing SDK: the wrapper, and the handlers that receive its answers.")
      .StaticFunction("getWrapper", &SDK::SdkUtils::getWrapper)
      .Doc("The one `SDK.SDKWrapper`, like `SDK.SDKWrapper.Instance`.")
      .StaticFunction("SetSdkCallbackHandler", &SDK::SdkUtils::SetSdkCallbackHandler)
      .Doc(
          "Sets `handler(method, message)`, called with the SDK's answers: `method` is \"OnSDKLoginSuccess\", "
          "\"OnSDKLoginFailed\", \"OnSDKLogout\", \"OnSDKLoginCancel\", \"OnSDKSwitchAccountSuccess\", "
          "\"OnPaySuccess\", \"OnPayFailed\", \"OnPayCancel\", \"OnAppEvent\" or \"OnDownLoadApkProgress\", and "
          "`message` the SDK's text.",
          {"handler"})
      .StaticFunction("SetPasteboardHandler", &SDK::SdkUtils::SetPasteboardHandler)
      .Doc("Sets `handler(content)`, called with the clipboard text when the phone reports it.", {"handler"});
}

// The save and ad bindings are not included; they have their own entry point,
// RegisterSaveAdBindings.
void RegisterPlatformBindings(lua::Binder& b) {
  RegisterSdkBindings(b);
  RegisterAnalyticsBindings(b);
  RegisterDeviceUtilsBindings(b);
}

}  // namespace emberlyn
