// Scripts see SDK.SDKWrapper (all but the battery read) and SdkUtils' handler setters.
#include "binder/Binder.h"
#include "platform/PlatformBindings.h"
#include "platform/SDKWrapper.h"

namespace emberlyn {

void RegisterSdkBindings(lua::Binder& b) {
  using W = SDK::SDKWrapper;
  b.Class<W>("SDK.SDKWrapper")
      .Factory([] { return std::make_shared<W>(); })
      .StaticProperty("Instance", [] { return W::Instance(); })
      .Property("AppId", &W::AppId)
      .Property("udid", &W::udid)
      .Property("Channel", &W::Channel)
      .Property("model", &W::model)
      .Property("ChannelName", &W::ChannelName)
      .Property("GetAppVersion", &W::GetAppVersion)
      .Property("MacAddr", &W::MacAddr)
      .Property("IsUseSDKExit", &W::IsUseSDKExit)
      .Property("IsHadLogin", &W::IsHadLogin)
      .Property("IsUseSDKLogin", &W::IsUseSDKLogin)
      .Function("GetChannel", &W::GetChannel)
      .Function("Login", &W::Login)
      .Function("LoginQQ", &W::LoginQQ)
      .Function("LoginWechat", &W::LoginWechat)
      .Function("LoginVisitor", &W::LoginVisitor)
      .Function("Logout", &W::Logout)
      .Function("ExitGame", &W::ExitGame)
      .Function("GetImei", &W::GetImei)
      .Function("GetKeyStringValue", &W::GetKeyStringValue)
      .Function("Pay", &W::Pay)
      .Function("CustomPay", &W::CustomPay)
      .Function("ShowCustomerService", &W::ShowCustomerService)
      .Function("RestartApplication", &W::RestartApplication)
      .Function("UpdateAndroidAPK", &W::UpdateAndroidAPK)
      .Function("GetSystemVersion", &W::GetSystemVersion)
      .Function("HasAccountCenter", &W::HasAccountCenter)
      .Function("HasPluginVoice", &W::HasPluginVoice)
      .Function("OpenURL", &W::OpenURL)
      .Function("Exit", &W::Exit)
      .Function("ReportBI", &W::ReportBI)
      .Function("SubmitExtraData", &W::SubmitExtraData)
      .Function("JoinVoiceChannel", &W::JoinVoiceChannel)
      .Function("LeaveVoiceChannel", &W::LeaveVoiceChannel)
      .Function("IsEnableVoiceLocalAudio", &W::IsEnableVoiceLocalAudio)
      .Function("SetEnableVoiceLocalAudio", &W::SetEnableVoiceLocalAudio)
      .Function("IsEnableVoiceRemoteAudio", &W::IsEnableVoiceRemoteAudio)
      .Function("SetEnableVoiceRemoteAudio", &W::SetEnableVoiceRemoteAudio);
  b.Module("SdkUtils")
      .StaticFunction("getWrapper", &SDK::SdkUtils::getWrapper)
      .StaticFunction("SetSdkCallbackHandler", &SDK::SdkUtils::SetSdkCallbackHandler)
      .StaticFunction("SetPasteboardHandler", &SDK::SdkUtils::SetPasteboardHandler);
}

void RegisterPlatformBindings(lua::Binder& b) {
  RegisterSdkBindings(b);
  RegisterAnalyticsBindings(b);
  RegisterDeviceUtilsBindings(b);
}

}  // namespace emberlyn
